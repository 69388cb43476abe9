#!/usr/bin/python3
"""Makes the fuzz targets' seed corpora in fuzz/corpus/NAME/: short real
inputs for each target. Streams come from lame and twolame (cut to a few
frames), the Layer I test streams in tests/data, and hand-made replies.
The channel frames are what melvox-play's child processes really write to
their pipes, captured with strace. Run it from the source tree with a build
in build/; the output is committed, so this runs only to renew it."""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
WORK = tempfile.mkdtemp(prefix="vexa-corpus-")


def seed(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def tone(name, rate, channels, seconds=0.3):
    path = os.path.join(WORK, name)
    run("sox", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", path, "synth", str(seconds), "sine", "440",
        "sine", "660")
    return path


def read(path):
    with open(path, "rb") as f:
        return f.read()


# MPEG audio ---------------------------------------------------------------

def lame(name, rate, channels, *options, keep=3000):
    wav = tone(name + ".wav", rate, channels)
    out = os.path.join(WORK, name + ".mp3")
    run("lame", "--quiet", *options, wav, out)
    return read(out)[:keep]


def vbri_from_xing(data):
    """Replaces the Xing frame of a lame VBR stream with a VBRI header in
    the same frame: the Fraunhofer encoder's kind of VBR header."""
    at = data.find(b"Xing")
    if at < 0:
        return None
    frame = at - 36 if data[at - 36] == 0xFF else at - 21
    start = frame + 36
    frames = 40
    table = [200 + i * 3 for i in range(10)]
    header = (b"VBRI" + struct.pack(">HHHIIHHHH", 1, 1105, 75, 20000, frames, len(table), 1, 2, 4) +
              b"".join(struct.pack(">H", t) for t in table))
    body = bytearray(data)
    body[frame + 4:frame + 36] = bytes(32)
    body[start:start + len(header)] = header
    return bytes(body)


def mpeg_seeds():
    seed("mpeg", "l3-cbr-id3v2-info.mp3", lame("cbr", 44100, 2, "-b", "128", "--add-id3v2", "--tt", "Title",
                                                "--ta", "Artist"))
    vbr = lame("vbr", 44100, 2, "-V", "4", "--add-id3v2", "--tt", "VBR")
    seed("mpeg", "l3-vbr-id3v2-xing.mp3", vbr)
    vbri = vbri_from_xing(vbr)
    if vbri:
        seed("mpeg", "l3-vbri.mp3", vbri)
    seed("mpeg", "l3-mpeg2-mono.mp3", lame("lsf", 22050, 1, "-b", "32", keep=1500))
    seed("mpeg", "l3-mpeg25.mp3", lame("m25", 8000, 1, "-b", "8", keep=1000))
    seed("mpeg", "l3-joint-nogap.mp3", lame("joint", 48000, 2, "-b", "96", "-m", "j", "-t", keep=2000))
    for rate, mode, bits in ((48000, "s", 192), (32000, "m", 64), (24000, "j", 64)):
        wav = tone(f"l2-{rate}.wav", rate, 1 if mode == "m" else 2)
        out = os.path.join(WORK, f"l2-{rate}.mp2")
        run("twolame", "--quiet", "-b", str(bits), "-m", mode, *(["--protect"] if rate == 48000 else []), wav, out)
        seed("mpeg", f"l2-{rate}-{mode}.mp2", read(out)[:2500])
    for name in ("layer1-joint-48k-256k-crc.mp1", "layer1-mono-32k-192k.mp1", "layer1-dual-44k-320k.mp1"):
        seed("mpeg", name, read(os.path.join(ROOT, "tests", "data", name))[:2000])
    # Free format Layer III: the conformance stream's start.
    seed("mpeg", "l3-free-format.bit", read(os.path.join(ROOT, "tests", "data", "l3-he_free.bit"))[:3000])


# WAVE ---------------------------------------------------------------------

def wave(format_tag, channels, rate, bits, frames, extra=b"", extensible=False):
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", format_tag, channels, rate, rate * block, block, bits)
    if extensible:
        fmt = struct.pack("<HHIIHH", 0xFFFE, channels, rate, rate * block, block, bits)
        fmt += struct.pack("<HHI", 22, bits, 3) + struct.pack("<H", format_tag) + bytes.fromhex(
            "000000001000800000aa00389b71")
    data = bytes((i * 37) & 0xFF for i in range(frames * block))
    chunks = b"fmt " + struct.pack("<I", len(fmt)) + fmt + extra + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks


def wave_seeds():
    seed("wave", "pcm16-stereo.wav", wave(1, 2, 44100, 16, 300))
    seed("wave", "pcm8-mono.wav", wave(1, 1, 8000, 8, 400))
    seed("wave", "pcm16-list-chunk.wav", wave(1, 1, 22050, 16, 200,
                                               extra=b"LIST" + struct.pack("<I", 13) + b"INFOIART\x05\0\0\0abcd\0\0"))
    seed("wave", "extensible.wav", wave(1, 2, 48000, 16, 200, extensible=True))
    seed("wave", "pcm24.wav", wave(1, 2, 44100, 24, 100))
    seed("wave", "sox-tone.wav", read(tone("w.wav", 11025, 1, 0.1)))


# Demo configuration and images --------------------------------------------

def config_seeds():
    text = read(os.path.join(ROOT, "demo", "config.ini")).decode("latin-1")
    lines = text.splitlines(keepends=True)
    seed("config", "demo-head.ini", "".join(lines[:60]))
    seed("config", "demo-tail.ini", "".join(lines[-60:]))
    seed("config", "small.ini",
         "fullscreen 0\nsound 1\nsoundfile music.mp3\nimagepath images/\n"
         "image bobel1.png mipmap linear repeat\n"
         "effect bobel 0 1000 0 0\neffect bubble 500 1800 1 1\n"
         "key 0 0.0 0\nkey 0 1.0 1000\nkey 1 0.5 200\n")


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png(width, height, colour, depth, palette=None, interlace=0):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    row = (width * channels * depth + 7) // 8
    raw = b"".join(b"\0" + bytes((x * 11 + y * 7) & 0xFF for x in range(row)) for y in range(height))
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0,
                                                                  interlace))
    if palette:
        out += png_chunk(b"PLTE", palette)
    out += png_chunk(b"gAMA", struct.pack(">I", 45455))
    return out + png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b"")


def png_seeds():
    seed("png", "rgb8.png", png(8, 8, 2, 8))
    seed("png", "rgba8.png", png(4, 4, 6, 8))
    seed("png", "grey1.png", png(13, 5, 0, 1))
    seed("png", "grey-alpha16.png", png(3, 3, 4, 16))
    seed("png", "palette4.png", png(6, 6, 3, 4, palette=bytes(range(48))))
    seed("png", "rgb16-interlaced.png", png(9, 7, 2, 16, interlace=1))


# Network replies ----------------------------------------------------------

def url_seeds():
    for i, u in enumerate(["http://radio.example:8000/stream.mp3", "ftp://user:secret@files.example/a/b.mp3",
                           "udp://0.0.0.0:1234", "tcp://127.0.0.1:9000/", "icy://shout.example/live",
                           "HTTP://[::1]:80/x", "http://host:65536/", "music/track.mp3",
                           "http://user@host.example:0/?q=1#f"]):
        seed("url", f"url-{i}.txt", u)


def http_seeds():
    body = bytes(range(256)) * 8
    # The first byte picks the metadata interval when the reply names none.
    seed("http", "ok-length.txt", b"\x10HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 2048\r\n\r\n"
         + body)
    meta = b"StreamTitle='Song';StreamUrl='http://x/';"
    meta += bytes(-len(meta) % 16)
    icy = b"ICY 200 OK\r\nicy-name: Radio\r\nicy-metaint: 64\r\ncontent-type: audio/mpeg\r\n\r\n"
    for _ in range(6):
        icy += bytes(64) + bytes([len(meta) // 16]) + meta
    seed("http", "icy-metadata.txt", b"\x00" + icy)
    seed("http", "not-found.txt", b"\x00HTTP/1.1 404 Not Found\r\nServer: x\r\n\r\n")
    seed("http", "headerless.txt", b"\x20" + body[:1000])
    seed("http", "redirect.txt", b"\x00HTTP/1.0 302 Found\r\nLocation: http://elsewhere.example/a.mp3\r\n\r\n")


def http_redirect_seeds():
    ok = b"HTTP/1.0 200 OK\r\nContent-Length: 700\r\nContent-Type: audio/mpeg\r\n\r\n" + bytes(range(256)) * 3
    seed("http_redirect", "relative.txt", b"HTTP/1.0 302 Found\r\nLocation: /moved.mp3\r\n\r\n\0" + ok)
    seed("http_redirect", "absolute-then-icy.txt",
         b"HTTP/1.1 301 Moved\r\nLocation: http://other.example:8080/x.mp3\r\n\r\n\0"
         b"HTTP/1.0 307 Temporary\r\nLocation: icy://radio.example/live\r\n\r\n\0" + ok)
    seed("http_redirect", "too-many.txt", b"\0".join([b"HTTP/1.0 302 Found\r\nLocation: /again\r\n\r\n"] * 12))
    seed("http_redirect", "to-ftp.txt", b"HTTP/1.0 302 Found\r\nLocation: ftp://files.example/a.mp3\r\n\r\n")
    seed("http_redirect", "short-body.txt", b"HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\nonly this")
    seed("http_redirect", "redirect-without-location.txt", b"HTTP/1.0 302 Found\r\n\r\nbody")


FTP_REPLIES = (b"220 Welcome\r\n331 Password please\r\n230 Logged in\r\n200 Type set to I\r\n")


def ftp_seeds():
    # The first byte's low bit picks passive mode.
    seed("ftp", "active.txt", b"\x00" + FTP_REPLIES + b"200 PORT ok\r\n150 Opening BINARY data (3000 bytes)\r\n")
    seed("ftp", "passive.txt", b"\x01" + FTP_REPLIES + b"227 Entering Passive Mode (127,0,0,1,4,1)\r\n"
         b"150 Opening (1 bytes)\r\n")
    seed("ftp", "multiline.txt", b"\x00220-Hello\r\n220-there\r\n220 end\r\n331 ok\r\n530 Login incorrect\r\n")
    seed("ftp", "refused-retr.txt", b"\x00" + FTP_REPLIES + b"200 ok\r\n550 No such file\r\n")


def ftp_data_seeds():
    def seed_ftp(name, replies, data):
        seed("ftp_data", name, struct.pack(">H", len(replies)) + replies + data)
    song = bytes(range(256)) * 6
    seed_ftp("sized.txt", FTP_REPLIES + b"200 PORT ok\r\n150 Opening BINARY mode (1536 bytes)\r\n", song)
    seed_ftp("unsized.txt", FTP_REPLIES + b"200 PORT ok\r\n125 Data connection open\r\n", song[:900])
    seed_ftp("cut-short.txt", FTP_REPLIES + b"200 PORT ok\r\n150 Opening (99999 bytes)\r\n", song[:100])
    seed_ftp("longer-than-told.txt", FTP_REPLIES + b"200 PORT ok\r\n150 Opening (10 bytes)\r\n", song)
    seed_ftp("port-refused.txt", FTP_REPLIES + b"500 PORT not understood\r\n", b"")


def udp_seeds():
    def datagrams(*packets):
        return b"".join(struct.pack(">H", len(p)) + p for p in packets)
    frames = read(os.path.join(CORPUS, "mpeg", "l2-48000-s.mp2"))
    # The first byte picks the largest packet: 16 + 8 * byte.
    seed("udp", "mp2-packets.bin", b"\x30" + datagrams(*(frames[i:i + 384] for i in range(0, 2000, 384))))
    seed("udp", "empty-and-cut.bin", b"\x00" + datagrams(b"", b"x" * 40, b"", bytes(range(200))))
    seed("udp", "many-small.bin", b"\x02" + datagrams(*(bytes([i]) * 20 for i in range(30))))


# melvox-play ---------------------------------------------------------------

def id3v1(title, artist, genre):
    tag = b"TAG" + title.ljust(30, b" ") + artist.ljust(30, b"\0") + b"Album".ljust(30, b" ") + b"2001"
    return tag + b"A comment".ljust(30, b" ") + bytes([genre])


def play_options_seeds():
    def line(*words):
        return b"\0".join(w.encode() for w in words)
    seed("play_options", "convert.bin", line("-o", "wav:out.wav", "-e", "OUTPUT.WAVE.PLAYBACK-RATE=22050", "-s",
                                             "1.5", "song.mp3"))
    seed("play_options", "modules.bin", line("--codec-module", "codec_module_register@libx.so", "--input-module=i.so",
                                             "-c", "mix", "-q", "--", "-odd-name.mp3", "-"))
    seed("play_options", "help.bin", line("-h"))
    seed("play_options", "with-tag.bin", line("-o", "raw:-", "a.mp3") + b"\0" + id3v1(b"Hello", b"Band", 17))
    seed("play_options", "tag-only.bin", id3v1(b"Spaces only" + b" " * 19, b"", 255))


# Channel frames -------------------------------------------------------------

def frame_seeds():
    """What the decoder and feedback processes write to the caller during a
    real conversion of a short MP3 with an ID3v1 tag."""
    player = os.path.join(ROOT, "build", "apps", "melvox-play", "melvox-play")
    song = os.path.join(WORK, "tagged.mp3")
    with open(song, "wb") as f:
        f.write(read(os.path.join(CORPUS, "mpeg", "l3-cbr-id3v2-info.mp3")) + id3v1(b"Title", b"Artist", 3))
    trace = os.path.join(WORK, "trace")
    subprocess.run(["strace", "-f", "-e", "trace=write", "-e", "write=all", "-xx", "-s", "100000", "-o", trace,
                    player, "-q", "-o", "raw:" + os.path.join(WORK, "out.raw"), song], check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    writes = []
    for entry in open(trace):
        m = re.match(r'\d+\s+write\((\d+), "((?:\\x[0-9a-f]{2})*)"', entry)
        if m:
            writes.append(bytes.fromhex(m.group(2).replace("\\x", "")))
    # Frames begin with a code byte and a 4-byte length that matches the write.
    frames = [w for w in writes if len(w) >= 5 and struct.unpack(">I", w[1:5])[0] + 1 == len(w)]
    if not frames:
        sys.exit("no frames were captured")
    by_code = {}
    for f in frames:
        by_code.setdefault(f[0], f)
    for code, f in sorted(by_code.items()):
        seed("frame", f"code-{code}.bin", f)
    seed("frame", "conversation.bin", b"".join(frames)[:4096])


def main():
    if os.path.isdir(CORPUS):
        shutil.rmtree(CORPUS)
    mpeg_seeds()
    wave_seeds()
    config_seeds()
    png_seeds()
    url_seeds()
    http_seeds()
    http_redirect_seeds()
    ftp_seeds()
    ftp_data_seeds()
    udp_seeds()
    play_options_seeds()
    frame_seeds()
    shutil.rmtree(WORK)


main()
