#!/usr/bin/env python3
"""Reads an strace log (-f -ttt -T) of one download and fails when a record
of the partial file, as it is renamed into place, vouches for a byte that
no flush of the partial file had covered, or was not itself flushed first.

strace stamps a call when it handles the call's entry, before the call
runs, and handles its end (the stamp plus the time -T shows) before the
thread may go on. The program counts a write's bytes only once the write
has returned, and flushes only what it counted: so a write it may vouch
for ended before the flush that covers it began. A write counts as flushed
when it ended before the start of a flush that ended before the record's
rename began; a record that vouches for any other byte fails.
  vouch_trace_check.py TRACE PARTIAL_FILE_NAME
"""
import re
import sys

LINE = re.compile(r'^(\d+) +(\d+\.\d+) (.*)$')
CALL = re.compile(r'^(\w+)\((.*)$')
RESUMED = re.compile(r'^<\.\.\. (\w+) resumed>(.*)$')
RESULT = re.compile(r'\)\s+= (-?\d+).*<(\d+\.\d+)>$')
QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')


def calls(lines):
    """(start, end, name, arguments, result) of every call that ended, in
    the order of their starts."""
    pending = {}
    ended = []
    for line in lines:
        stamped = LINE.match(line)
        if not stamped:
            continue
        pid, stamp, rest = stamped.groups()
        resumed = RESUMED.match(rest)
        if resumed:
            if pid not in pending:
                continue  # began before the trace did
            start, name, args = pending.pop(pid)
            rest = args + resumed.group(2)
        else:
            call = CALL.match(rest)
            if not call:
                continue
            start, name, rest = float(stamp), call.group(1), call.group(2)
            if rest.endswith('<unfinished ...>'):
                pending[pid] = (start, name, rest[: -len('<unfinished ...>')])
                continue
        result = RESULT.search(rest)
        if result:
            ended.append((start, start + float(result.group(2)), name, rest,
                          int(result.group(1))))
    return sorted(ended, key=lambda c: c[0])


def main(trace, name):
    lines = open(trace, encoding='latin-1').read().split('\n')
    files = {}       # fd: path
    writes = []      # (when it ended, first, end) of the partial file's writes
    flushes = []     # (start, end) of the partial file's flushes
    record = {}      # fd of a fresh record: [text, flushed]
    fresh = None     # the fresh record closed last: [text, flushed]
    checked = 0
    for start, end, call, args, result in calls(lines):
        fd = args.split(',', 1)[0].split(')')[0].strip()
        path = files.get(fd, '')
        ours = path.endswith(name)
        if call == 'openat' and result >= 0:
            files[str(result)] = QUOTED.search(args).group(1)
            if files[str(result)].endswith(name + '.rec-new'):
                record[str(result)] = ['', False]
        elif call == 'close':
            fresh = record.pop(fd, fresh)
            files.pop(fd, None)
        elif call == 'write' and fd in record:
            text = QUOTED.search(args).group(1)
            record[fd][0] += text.encode('latin-1').decode('unicode_escape')
        elif call in ('fdatasync', 'fsync') and result == 0 and fd in record:
            record[fd][1] = True
        elif call in ('fdatasync', 'fsync') and result == 0 and ours:
            flushes.append((start, end))
        elif call == 'pwrite64' and ours and result > 0:
            first = int(re.match(r'\s*(\d+)', args.rsplit(',', 1)[1]).group(1))
            writes.append((end, first, first + result))
        elif call in ('write', 'pwritev', 'writev') and ours:
            sys.exit('the partial file is written without a position: ' + args[:60])
        elif call == 'ftruncate' and ours and result == 0:
            size = int(re.match(r'\s*(\d+)', args.split(',')[1]).group(1))
            writes = [(s, a, min(b, size)) for s, a, b in writes if a < size]
        elif call == 'rename' and QUOTED.search(args).group(1).endswith(name + '.rec-new'):
            if fresh is None or not fresh[1]:
                sys.exit('a record was renamed into place before it was flushed')
            flushed = max((s for s, e in flushes if e <= start), default=0.0)
            covered = union((a, b) for e, a, b in writes if e < flushed)
            claimed = ranges(fresh[0])
            for first, last in claimed:
                if not any(a <= first and last < b for a, b in covered):
                    sys.exit('a record vouches for %d-%d; the flushed bytes were %s'
                             % (first, last, covered))
            checked += 1 if claimed else 0
    if checked < 1:
        sys.exit('%d records vouched for bytes: nothing was checked' % checked)
    print('%d records checked, each vouching only for flushed bytes' % checked)


def ranges(text):
    for line in text.split('\n'):
        if line.startswith('ranges '):
            items = [r for r in line.split()[1:] if r != 'none']
            return [tuple(int(x) for x in r.split('-')) for r in items]
    sys.exit('a record without a list of ranges:\n' + text)


def union(spans):
    merged = []
    for first, end in sorted(spans):
        if merged and first <= merged[-1][1]:
            merged[-1][1] = max(merged[-1][1], end)
        else:
            merged.append([first, end])
    return merged


if __name__ == '__main__':
    main(*sys.argv[1:])
