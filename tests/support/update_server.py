#!/usr/bin/env python3
"""A local https update server for tests, on 127.0.0.1 with the test certificate.

Serves the files under --root. The first path segment picks a mode:
  /nolength/<file>   the file without a Content-Length (the connection closes at the end)
  /stall/<file>      announces the file's length, sends a few bytes, then stops sending
  /trickle/<file>    announces the file's length and sends it one byte per millisecond
  /sigstall/<file>   the file itself, but a <file> ending in ".sig" stalls as /stall/ does
  /drip/<file>       announces the file's length plus 2048 and sends a byte every 200 ms (the file, then
                     zeros): it never stalls, it takes about 7 minutes, and a checksum or a signature stays
                     within the 4 KiB its fetch allows, so only a watchdog ends it
  /sigdrip/<file>    the file itself, but a <file> ending in ".sig" drips as /drip/ does
  /oversize/<n>      n bytes of zeros with their length announced
  /redirect/<path>   302 to /<path> on this server
  /elsewhere/<path>  302 to /<path> on https://localhost:<port> (another host name)
  anything else      the file itself
With --silent every request is taken in and never answered.
Prints the ephemeral port on the first line of stdout, appends "GET <path>" per request to --log, and stops
by itself after --lifetime seconds.
"""

import argparse
import http.server
import os
import ssl
import sys
import threading
import time

args = None
# What /drip/ sends after the file: small enough that a 64-byte signature or a checksum file stays within the
# 4 KiB bound of its fetch (a larger announced length would end the fetch at once, by its size).
DRIP_PADDING = 2048


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def send_body(self, data, length=True):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if length:
            self.send_header("Content-Length", str(len(data)))
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        with open(args.log, "a") as f:
            f.write("GET %s\n" % self.path)
        if args.silent:
            end = time.time() + args.lifetime
            while time.time() < end:
                time.sleep(0.05)
            return
        parts = self.path.lstrip("/").split("/", 1)
        mode, rest = (parts[0], parts[1]) if len(parts) == 2 else ("", parts[0])
        if mode in ("redirect", "elsewhere"):
            host = "127.0.0.1" if mode == "redirect" else "localhost"
            self.send_response(302)
            self.send_header("Location", "https://%s:%d/%s" % (host, self.server.server_port, rest))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if mode == "oversize":
            self.send_body(b"\0" * int(rest))
            return
        prefixed = mode in ("nolength", "stall", "trickle", "sigstall", "drip", "sigdrip")
        if mode in ("sigstall", "sigdrip"):
            mode = mode[3:] if rest.endswith(".sig") else ""
        name = rest if prefixed else self.path.lstrip("/")
        path = os.path.realpath(os.path.join(args.root, name))
        if not path.startswith(os.path.realpath(args.root) + os.sep) or not os.path.isfile(path):
            self.send_error(404)
            return
        data = open(path, "rb").read()
        if mode == "nolength":
            self.close_connection = True
            self.send_body(data, length=False)
        elif mode == "stall":
            self.send_response(200)
            self.send_header("Content-Length", str(len(data) + 100))
            self.end_headers()
            self.wfile.write(data[:4])
            self.wfile.flush()
            end = time.time() + args.lifetime
            while time.time() < end:
                time.sleep(0.05)
        elif mode == "trickle":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.flush()
            try:
                for i in range(len(data)):
                    self.wfile.write(data[i:i + 1])
                    self.wfile.flush()
                    time.sleep(0.001)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
                pass  # the client went away
        elif mode == "drip":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(data) + DRIP_PADDING))
            self.end_headers()
            self.wfile.flush()
            try:
                for b in data + b"\0" * DRIP_PADDING:
                    self.wfile.write(bytes([b]))
                    self.wfile.flush()
                    time.sleep(0.2)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
                pass  # the client went away
        else:
            self.send_body(data)


def main():
    global args
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--lifetime", type=float, default=120)
    p.add_argument("--silent", action="store_true")
    args = p.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(args.cert, args.key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    threading.Timer(args.lifetime, lambda: os._exit(0)).start()
    print(server.server_port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
