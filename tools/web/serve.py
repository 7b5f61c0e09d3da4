#!/usr/bin/env python3
"""Serves the browser build's pages on http://localhost:PORT/ (default 8000, folder build-web).

Every answer carries the two headers that make a page cross-origin isolated
(Cross-Origin-Opener-Policy and Cross-Origin-Embedder-Policy), which a page needs before it may
share memory between threads, and .wasm files go out as application/wasm.

    python3 tools/web/serve.py [--port PORT] [FOLDER]
"""
import argparse
import functools
import http.server


class IsolatedHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", nargs="?", default="build-web")
    parser.add_argument("--port", type=int, default=8000)
    parser.add_argument("--bind", default="127.0.0.1",
                        help="the address to listen on (default: this machine only)")
    args = parser.parse_args()
    handler = functools.partial(IsolatedHandler, directory=args.folder)
    with http.server.ThreadingHTTPServer((args.bind, args.port), handler) as server:
        print(f"serving {args.folder} on http://{args.bind}:{args.port}/ "
              f"(e.g. http://{args.bind}:{args.port}/game/game.html)", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
