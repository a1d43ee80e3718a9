"""A listener that never answers, as an address does that a network hands
out without a route to it: its accept queue is full, so the system drops
every new connection to it without a word.
  silent_listener.py ADDRESS PORT READY_FILE [SECONDS]
READY_FILE gets "silent" once a connection past the full queue has been seen
to go unanswered. Exits with 77 when ADDRESS cannot be bound (no IPv6 on the
machine); otherwise stops by itself after SECONDS (default 600), and the
address refuses from then on."""
import os
import select
import socket
import sys
import time

address, port, ready = sys.argv[1], int(sys.argv[2]), sys.argv[3]
lifetime = float(sys.argv[4]) if len(sys.argv) > 4 else 600
family = socket.AF_INET6 if ":" in address else socket.AF_INET
listener = socket.socket(family)
try:
    listener.bind((address, port))
except OSError as error:
    print(f"{address} port {port} cannot be bound: {error}", file=sys.stderr)
    sys.exit(77)
listener.listen(0)
# One connection that is never accepted fills the queue.
filler = socket.create_connection((address, port))
probe = socket.socket(family)
probe.setblocking(False)
probe.connect_ex((address, port))
if select.select([], [probe], [], 1)[1]:
    sys.exit("a connection past the full queue was answered: the listener is not silent")
probe.close()
with open(ready + ".new", "w") as f:
    f.write("silent\n")
os.rename(ready + ".new", ready)
time.sleep(lifetime)
