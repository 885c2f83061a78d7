#!/usr/bin/env python3
"""A second, independent reading of the "SF" frame format: this script cuts messages into
frames, damages and interleaves them into received byte streams, reads the streams back with
its own frame finder and reassembler, and checks that framing_model_driver (QVPacketCache)
hands out exactly the same messages, with the stream fed whole and in random chunks.

Usage: framing_model.py <path of framing_model_driver>
       framing_model.py --seeds <folder>   (writes the long-message seeds of the fuzz target)
"""

import os
import random
import struct
import subprocess
import sys
import tempfile

MAX_FRAME = 1460
HEADER = struct.Struct("<2sHHIBIIB")  # magic, length, function, sequence, segment, uncompressed, logon, service
DEFAULT_CAP = 64 << 20
SKIPPED = 77  # ctest's SKIP_RETURN_CODE for this test


# ---- writing ----

class Message:
    """One message as a sender builds it."""

    def __init__(self, seq, payload, function=0x2049, uncompressed=0, logon=0x0A0B0C0D, service=0x21,
                 symbol=b"600000"):
        self.seq = seq
        self.payload = payload
        self.function = function
        self.uncompressed = uncompressed
        self.logon = logon
        self.service = service
        self.symbol = symbol

    def header(self):
        return (self.function, self.seq, self.uncompressed, self.logon, self.service, self.symbol)

    def frames(self, room=None):
        """The frames in order: full frames, then the rest (at least one frame). A sender may
        also cut smaller pieces of `room` bytes."""
        fixed = 21 + len(self.symbol)
        room = room or MAX_FRAME - fixed
        out = []
        pos = 0
        segment = 1
        while True:
            piece = self.payload[pos:pos + room]
            pos += len(piece)
            last = pos >= len(self.payload)
            out.append(HEADER.pack(b"SF", fixed + len(piece), self.function, self.seq,
                                   segment | (0x80 if last else 0), self.uncompressed, self.logon,
                                   self.service) + self.symbol + b"\0" + piece)
            segment = 0 if segment == 127 else segment + 1
            if last:
                return out


def payload_of(frames, seed, symbol=b"600000"):
    """Bytes that fill `frames` frames, the last one by half."""
    room = MAX_FRAME - 21 - len(symbol)
    return random.Random(seed).randbytes((frames - 1) * room + room // 2)


def with_other_header(frame):
    """The frame with its function, uncompressed length, logon id and service changed."""
    f = bytearray(frame)
    f[4] ^= 0x55
    f[11:19] = b"\x77\x77\x77\x77\xee\xee\xee\xee"
    f[19] = (f[19] + 1) & 0xFF
    return bytes(f)


# ---- reading ----

def frames_in(stream):
    """The frames a frame finder takes out of the whole stream, in order."""
    at = 0
    while True:
        start = stream.find(b"SF", at)
        if start < 0 or len(stream) - start < 21:
            return
        nul = stream.find(b"\0", start + 20)
        symbol_end = nul - start if nul >= 0 else len(stream) - start
        length = int.from_bytes(stream[start + 2:start + 4], "little")
        if length < symbol_end + 1 or length > MAX_FRAME:
            at = start + 4  # an impossible length: four bytes go, the search goes on
            continue
        if nul < 0 or len(stream) - start < length:
            return  # waits for bytes that never come
        yield stream[start:start + length]
        at = start + length


def messages_in(stream, cap):
    """The whole messages in the stream: (header, payload) pairs."""
    out = []
    state = "idle"  # idle, taking (a message in order so far) or dropping (a lost one)
    seq = None
    due = 1
    first_header = None
    pieces = []
    size = 0
    for frame in frames_in(stream):
        _, _, function, frame_seq, segment_byte, uncompressed, logon, service = HEADER.unpack_from(frame)
        segment = segment_byte & 0x7F
        last = segment_byte & 0x80 != 0
        nul = frame.index(b"\0", 20)
        piece = frame[nul + 1:]
        if state != "idle" and frame_seq != seq:
            state = "idle"  # another sequence: whatever was there is lost
        if state == "idle":
            state, seq, due, pieces, size = "taking", frame_seq, 1, [], 0
        if state == "dropping":
            if last:
                state = "idle"
            continue
        if segment != due or size + len(piece) > cap:
            state = "idle" if last else "dropping"
            continue
        if not pieces:
            first_header = (function, frame_seq, uncompressed, logon, service, frame[20:nul])
        pieces.append(piece)
        size += len(piece)
        due = (due + 1) % 128
        if last:
            out.append((first_header, b"".join(pieces)))
            state = "idle"
    return out


def driver_messages(driver, runs):
    """What QVPacketCache hands out for each (stream, cap, chunking) of `runs`; chunking 0
    feeds the stream whole. One driver process reads them all."""
    with tempfile.TemporaryDirectory() as folder:
        args = [driver]
        for i, (stream, cap, chunking) in enumerate(runs):
            path = os.path.join(folder, f"stream{i}")
            with open(path, "wb") as f:
                f.write(stream)
            args += [path, str(cap), str(chunking)]
        data = subprocess.run(args, capture_output=True, check=True).stdout
    results = []
    at = 0
    for _ in runs:
        (count,) = struct.unpack_from("<I", data, at)
        at += 4
        out = []
        for _ in range(count):
            function, seq, uncompressed, logon, service, symbol_len = struct.unpack_from("<HIIIBH", data, at)
            at += 17
            symbol = data[at:at + symbol_len]
            at += symbol_len
            (payload_len,) = struct.unpack_from("<I", data, at)
            at += 4
            out.append(((function, seq, uncompressed, logon, service, symbol), data[at:at + payload_len]))
            at += payload_len
        results.append(out)
    return results


# ---- streams ----

def join(*parts):
    """A stream of messages (all their frames), frame lists and raw bytes."""
    out = bytearray()
    for p in parts:
        if isinstance(p, Message):
            out += b"".join(p.frames())
        elif isinstance(p, list):
            out += b"".join(p)
        else:
            out += p
    return bytes(out)


def without(frames, *numbers):
    """The frames less those numbered (from 1)."""
    return [f for n, f in enumerate(frames, 1) if n not in numbers]


def named_cases():
    """(name, stream, cap, messages that must come out)."""
    cases = []
    for n in (127, 128, 129, 255, 256, 257, 385):
        m = Message(n, payload_of(n, n))
        frames = m.frames()
        assert len(frames) == n
        frames[128:] = [with_other_header(f) if i % 128 == 0 else f for i, f in enumerate(frames[128:])]
        cases.append((f"{n} frames, whole", join(frames), DEFAULT_CAP, [m]))

    after = Message(99, b"next")
    for n, missing in ((200, 2), (200, 100), (300, 130), (200, 1), (200, 129), (200, 200)):
        m = Message(10, payload_of(n, missing))
        cases.append((f"{n} frames, frame {missing} missing", join(without(m.frames(), missing), after),
                      DEFAULT_CAP, [after]))

    big = Message(11, payload_of(300, 3))
    cases.append(("300 frames over a 200000-byte cap", join(big, after), 200000, [after]))
    exact = Message(12, random.Random(4).randbytes(200000))
    cases.append(("exactly the cap", join(exact, after), 200000, [exact, after]))

    a = Message(20, payload_of(200, 5))
    b = Message(21, payload_of(200, 6))
    fa = without(a.frames(), 50)
    cases.append(("damaged head, another message, the damaged one's tail",
                  join(fa[:99], b, fa[99:], after), DEFAULT_CAP, [b, after]))
    fa = a.frames()
    cases.append(("whole head, another message, the tail", join(fa[:100], b, fa[100:], after), DEFAULT_CAP,
                  [b, after]))

    lost = Message(30, payload_of(200, 7))
    again = Message(30, payload_of(130, 8))
    cases.append(("a lost message, then one with the same sequence",
                  join(without(lost.frames(), 2), again), DEFAULT_CAP, [again]))
    cases.append(("two whole messages with the same sequence", join(again, again), DEFAULT_CAP, [again, again]))

    ones = Message(0xFFFFFFFF, payload_of(260, 9))
    cases.append(("sequence 0xFFFFFFFF", join(b"SF\xff\xff junk S", ones, b"\x00S", after), DEFAULT_CAP,
                  [ones, after]))
    return [(name, stream, cap, [(m.header(), m.payload) for m in want]) for name, stream, cap, want in cases]


def damaged(frames, rng):
    """The frames of one message as a faulty line might deliver them."""
    frames = list(frames)
    kind = rng.randrange(6)
    k = rng.randrange(len(frames))
    if kind == 0:
        del frames[k]
    elif kind == 1:
        frames.insert(k, frames[k])
    elif kind == 2 and len(frames) > 1:
        j = rng.randrange(len(frames))
        frames[k], frames[j] = frames[j], frames[k]
    elif kind == 3:
        f = bytearray(frames[k])
        f[rng.randrange(len(f))] ^= 1 + rng.randrange(255)
        frames[k] = bytes(f)
    elif kind == 4:
        frames = frames[:k]
    else:
        frames[k] = frames[k][:rng.randrange(len(frames[k]))]
    return frames


def random_stream(seed):
    """Many messages, short and long (around every 128-frame round), with damage, garbage,
    repeated sequences and interleaving."""
    rng = random.Random(seed)
    out = []
    held = []  # the tail of a message, sent after the next one
    seq = 1000
    for _ in range(40):
        if rng.random() < 0.3:
            frames_wanted = rng.choice((127, 128, 129, 130, 200, 255, 256, 257, 258, 385)) + rng.randrange(-1, 2)
        else:
            frames_wanted = 1 + rng.randrange(4)
        symbol = bytes(rng.choice(b"0123456789ABC^") for _ in range(rng.randrange(9)))
        # Full frames, or the smaller pieces a sender may cut (shorter streams, same rounds).
        room = rng.choice((MAX_FRAME - 21 - len(symbol), 64, 7))
        size = max(0, (frames_wanted - 1) * room + rng.randrange(room + 1))
        seq = rng.choice(((seq + 1) & 0xFFFFFFFF, seq, 0xFFFFFFFF, 0))
        m = Message(seq, rng.randbytes(size), function=rng.randrange(1 << 16),
                    uncompressed=rng.choice((0, rng.randrange(1 << 32))), logon=rng.randrange(1 << 32),
                    service=rng.randrange(256), symbol=symbol)
        frames = m.frames(room)
        if rng.random() < 0.3:
            frames = damaged(frames, rng)
        if rng.random() < 0.15:
            garbage = bytes(rng.choice(b"SFx\0\xff") for _ in range(rng.randrange(1, 40)))
            frames.insert(rng.randrange(len(frames) + 1), garbage)
        cut = rng.randrange(1, len(frames)) if rng.random() < 0.1 and len(frames) > 2 else len(frames)
        out += frames[:cut] + held
        held = frames[cut:]
    return b"".join(out + held)


# ---- fuzz seeds ----

def write_fuzz_seeds(folder):
    """Seeds for the framing fuzz target with messages of more than 128 frames. Small pieces
    keep them short, so the replay of mutated inputs stays fast. The first byte of a seed picks
    the chunking (no chunk sizes follow here: fed whole)."""
    rng = random.Random(128)

    def message(seq, frames, room, symbol=b"A"):
        return Message(seq, rng.randbytes((frames - 1) * room + room // 2 + 1), symbol=symbol)

    one = Message(9, b"next")
    whole = message(1, 129, 1, b"")
    lossy = message(2, 200, 1, b"")
    lossy_late = message(3, 140, 1, b"")
    big = message(4, 135, 31, b"")  # 4170 bytes, over the target's 4096-byte bound
    head = message(5, 140, 1, b"")
    other = message(6, 3, 1, b"")
    seeds = {
        "long_whole": join(whole.frames(1), one),
        "long_frame_missing": join(without(lossy.frames(1), 2), without(lossy_late.frames(1), 130), one),
        "long_over_cap": join(big.frames(31), one),
        "long_interleaved": join(without(head.frames(1), 50)[:99], other.frames(1),
                                 without(head.frames(1), 50)[99:], one),
    }
    for name, stream in seeds.items():
        with open(f"{folder}/{name}", "wb") as out:
            out.write(b"\x00" + stream)


# ---- the check ----

def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--seeds":
        write_fuzz_seeds(sys.argv[2])
        return 0
    driver = sys.argv[1]
    if not os.path.exists(driver):
        # A build of selected targets only (the thread-checker stage) leaves it out.
        print(f"{driver} is not built: skipped")
        return SKIPPED
    cases = named_cases()
    for seed in range(1, 11):
        stream = random_stream(seed)
        cap = (DEFAULT_CAP, 200000, 50000)[seed % 3]
        cases.append((f"random stream {seed}", stream, cap, None))
    runs = []
    for _, stream, cap, _ in cases:
        runs += [(stream, cap, 0), (stream, cap, len(stream) % 1000 + 1)]
    got = driver_messages(driver, runs)
    passed = failed = 0
    for i, (name, stream, cap, want) in enumerate(cases):
        model = messages_in(stream, cap)
        if want is not None and model != want:
            print(f"FAIL {name}: the model reads {len(model)} messages, the case expects {len(want)}")
            failed += 1
            continue
        for (_, _, chunking), driver_got in zip(runs[2 * i:2 * i + 2], got[2 * i:2 * i + 2]):
            if driver_got != model:
                sizes = [len(p) for _, p in driver_got], [len(p) for _, p in model]
                print(f"FAIL {name}, chunking {chunking}: payload sizes {sizes[0][:8]}, the model's {sizes[1][:8]}")
                failed += 1
                break
        else:
            print(f"ok {name}: {len(model)} messages from {len(stream)} bytes")
            passed += 1
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
