"""Which GET requests for one file the test nginx served at the same time.

    requests_in_flight.py LOG URI [SINCE [UNTIL]]

Reads nginx.conf.in's access log, whose lines end in the time the request
ended ($msec) and how long it ran ($request_time), and takes the GET requests
for URI that began between SINCE and UNTIL (Unix seconds; default: all).
Prints one line of counts:

    requests R peak P helpers H

R: how many there were; P: the most that ran at once; H: how many of those
that asked a closed range (bytes=a-b) ran while another request for URI ran.
Then a line for each request in the order they began:

    request START END RANGE STATUS

A URI may hold spaces, so a line is read from both ends.
"""
import sys


def parse(line):
    fields = line.split()
    if len(fields) < 9:
        return None
    method, uri = fields[0], " ".join(fields[1:-7])
    rng, status = fields[-7], fields[-6]
    end, duration = float(fields[-2]), float(fields[-1])
    return method, uri, rng, status, end - duration, end


def closed_range(rng):
    if not rng.startswith("bytes="):
        return False
    first, _, last = rng[len("bytes="):].partition("-")
    return first.isdigit() and last.isdigit()


def main():
    log, uri = sys.argv[1], sys.argv[2]
    since = float(sys.argv[3]) if len(sys.argv) > 3 else float("-inf")
    until = float(sys.argv[4]) if len(sys.argv) > 4 else float("inf")
    requests = []
    with open(log, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            request = parse(line)
            if request and request[0] == "GET" and request[1] == uri and since <= request[4] <= until:
                requests.append(request)
    requests.sort(key=lambda r: r[4])

    # Ends before starts at the same instant: a request that hands over to
    # the next one in the same millisecond did not run beside it.
    events = sorted([(r[5], -1) for r in requests] + [(r[4], 1) for r in requests])
    peak = running = 0
    for _, step in events:
        running += step
        peak = max(peak, running)

    def overlaps_another(i):
        _, _, _, _, start, end = requests[i]
        return any(j != i and other[4] < end and start < other[5] for j, other in enumerate(requests))

    helpers = sum(1 for i, r in enumerate(requests) if closed_range(r[2]) and overlaps_another(i))
    print(f"requests {len(requests)} peak {peak} helpers {helpers}")
    for _, _, rng, status, start, end in requests:
        print(f"request {start:.3f} {end:.3f} {rng} {status}")


main()
