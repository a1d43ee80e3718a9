"""A TLS server for the tools test: it answers every request with a body
that runs until the connection ends, then ends the connection without TLS's
closing message, as someone cutting it on the way would.
  cut_tls_server.py CERT KEY PORT_FILE
Listens on 127.0.0.1 and stops by itself after a minute."""
import os
import socket
import ssl
import sys
import time

cert, key, port_file = sys.argv[1:4]
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
with open(port_file + ".new", "w") as f:
    f.write(str(listener.getsockname()[1]))
os.rename(port_file + ".new", port_file)

deadline = time.monotonic() + 60
while time.monotonic() < deadline:
    listener.settimeout(max(0.1, deadline - time.monotonic()))
    try:
        conn, _ = listener.accept()
    except socket.timeout:
        break
    try:
        conn.settimeout(10)
        tls = context.wrap_socket(conn, server_side=True)
        request = b""
        while b"\r\n\r\n" not in request:
            chunk = tls.recv(4096)
            if not chunk:
                break
            request += chunk
        tls.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhttps://dl.example.co")
        # Closing without unwrap() sends no closing message.
        tls.close()
    except (ssl.SSLError, OSError):
        pass
    finally:
        conn.close()
