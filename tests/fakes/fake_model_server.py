#!/usr/bin/python3
"""A scripted stand-in for the OpenAI and Ollama HTTP services, on 127.0.0.1.

Usage:
  /usr/bin/python3 fake_model_server.py [--port N] [--script FILE] [--log FILE]
                                        [--ollama-code CODE] [--openai-code CODE] [--delay S]

It prints the port it listens on (ephemeral unless --port is given) as the first line of
standard output, then serves until killed. Every request, whatever its path, gets the next
step of the script; the last step repeats once the script is used up.

The script is a JSON array of steps:
  {"status": 200, "body": "...", "headers": {"content-type": "application/json"},
   "delay": 0.5, "action": "reply"}
  action "reply" (default) answers; "drop" closes the connection without answering;
  "truncate" sends the head and half of the body, then closes. "body_hex" instead of "body"
  gives the body as hexadecimal bytes, for bodies that are not valid UTF-8.
A streamed step gives "chunks_hex" (a list of hexadecimal byte strings) instead of a body: they
are sent as they stand, in chunked transfer encoding, "interval" seconds apart; then the
connection stays silent for "stall" seconds before the last chunk ends the reply.
Instead of a script, --ollama-code or --openai-code answers every request with a successful
reply whose code is CODE, after --delay seconds; with --stream N the reply streams in the
wire format of that service, the code's JSON cut into N pieces sent --interval seconds apart.
--compatible-code CODE with --shape SHAPE answers as a server that speaks OpenAI's API does
(recorded from the documented formats of llama.cpp's server, LM Studio and vLLM; see SHAPES),
streamed the same way with --stream N; GET .../models then lists --models (comma-separated).

With --log, each request is appended to FILE as one JSON line before it is answered:
  {"method": "POST", "path": "/api/chat", "headers": [["Host", "..."], ...],
   "body": "<the body text>", "client_port": 50512, "time": <seconds since the epoch>}
A client that closes its connection while a step's delay runs is logged instead of answered:
  {"event": "closed", "path": "/api/chat", "client_port": 50512}
"""

import argparse
import json
import select
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def ollama_reply(code):
    return {"status": 200, "body": json.dumps({
        "model": "llama3", "created_at": "2024-05-01T10:00:00Z",
        "message": {"role": "assistant", "content": json.dumps({"code": code})},
        "done": True, "total_duration": 1, "load_duration": 1, "prompt_eval_count": 1,
        "prompt_eval_duration": 1, "eval_count": 1, "eval_duration": 1})}


def openai_reply(code):
    return {"status": 200, "body": json.dumps({
        "id": "chatcmpl-1", "object": "chat.completion", "created": 1714557600,
        "model": "gpt-4o", "choices": [{"index": 0, "finish_reason": "stop", "message": {
            "role": "assistant", "content": None,
            "function_call": {"name": "get_python_code",
                              "arguments": json.dumps({"code": code})}}}]})}


def llamacpp_message(code):
    return {"role": "assistant", "content": "Here is the code:\n```python\n" + code + "\n```\nIt prints the result."}


def llamacpp_prose(code):
    return {"role": "assistant", "content": code}


def lmstudio_message(code):
    return {"role": "assistant", "content": None, "tool_calls": [{
        "id": "365174485", "type": "function",
        "function": {"name": "get_python_code", "arguments": json.dumps({"code": code})}}]}


def vllm_message(code):
    return {"role": "assistant", "reasoning_content": None, "content": json.dumps({"code": code}),
            "tool_calls": []}


# Each shape: the whole reply's members around the choices, a choice's own members, and the
# message its model writes. llama.cpp's server gives a fenced block (or prose), LM Studio a
# tool call, vLLM a JSON object in the content.
SHAPES = {
    "llamacpp": ({"created": 1714557600, "model": "gpt-3.5-turbo", "system_fingerprint": "b4273-a6f32f0b",
                  "object": "chat.completion", "id": "chatcmpl-8JzDyJ5r",
                  "usage": {"completion_tokens": 40, "prompt_tokens": 300, "total_tokens": 340},
                  "timings": {"prompt_n": 300, "predicted_n": 40, "predicted_per_second": 12.5}},
                 {}, llamacpp_message),
    "llamacpp-prose": ({"created": 1714557600, "model": "gpt-3.5-turbo", "object": "chat.completion",
                        "id": "chatcmpl-8JzDyJ5s"}, {}, llamacpp_prose),
    "lmstudio": ({"id": "chatcmpl-v9zbnc6xq6fjmqkkz7ax4", "object": "chat.completion", "created": 1714557600,
                  "model": "qwen2.5-coder-7b-instruct", "system_fingerprint": "qwen2.5-coder-7b-instruct",
                  "usage": {"prompt_tokens": 300, "completion_tokens": 40, "total_tokens": 340},
                  "stats": {}},
                 {"logprobs": None}, lmstudio_message),
    "vllm": ({"id": "chatcmpl-b6b3a3c1", "object": "chat.completion", "created": 1714557600,
              "model": "Qwen/Qwen2.5-Coder-7B-Instruct", "usage": {"prompt_tokens": 300, "total_tokens": 340,
                                                                   "completion_tokens": 40,
                                                                   "prompt_tokens_details": None},
              "prompt_logprobs": None, "kv_transfer_params": None},
             {"logprobs": None, "stop_reason": None}, vllm_message),
}


def compatible_reply(code, shape):
    outer, choice, message = SHAPES[shape]
    finish = "tool_calls" if shape == "lmstudio" else "stop"
    return {"status": 200, "body": json.dumps({**outer, "choices": [
        {"index": 0, "message": message(code), **choice, "finish_reason": finish}]})}


def compatible_stream(code, shape, count, interval):
    outer, choice, message = SHAPES[shape]
    outer = {**outer, "object": "chat.completion.chunk"}
    outer.pop("usage", None)
    written = message(code)

    def event(delta, finish=None):
        return "data: " + json.dumps({**outer, "choices": [
            {"index": 0, "delta": delta, **choice, "finish_reason": finish}]}) + "\n\n"
    events = [event({"role": "assistant", "content": ""})]
    if written.get("tool_calls"):
        call = written["tool_calls"][0]
        events.append(event({"tool_calls": [{"index": 0, "id": call["id"], "type": "function",
                                             "function": {"name": "get_python_code", "arguments": ""}}]}))
        events += [event({"tool_calls": [{"index": 0, "function": {"arguments": piece}}]})
                   for piece in pieces(call["function"]["arguments"], count)]
        events.append(event({}, "tool_calls"))
    else:
        events += [event({"content": piece}) for piece in pieces(written["content"], count)]
        events.append(event({}, "stop"))
    return streamed(events + ["data: [DONE]\n\n"], "text/event-stream", interval)


def pieces(text, count):
    size = max(1, -(-len(text) // count))
    return [text[i:i + size] for i in range(0, len(text), size)]


def openai_stream(code, count, interval):
    def event(delta, finish=None):
        return "data: " + json.dumps({
            "id": "chatcmpl-1", "object": "chat.completion.chunk", "created": 1714557600,
            "model": "gpt-4o", "choices": [{"index": 0, "delta": delta, "finish_reason": finish}]}) + "\n\n"
    events = [event({"role": "assistant", "content": None,
                     "function_call": {"name": "get_python_code", "arguments": ""}})]
    events += [event({"function_call": {"arguments": piece}})
               for piece in pieces(json.dumps({"code": code}), count)]
    events += [event({}, "stop"), "data: [DONE]\n\n"]
    return streamed(events, "text/event-stream", interval)


def ollama_stream(code, count, interval):
    def line(content, done):
        record = {"model": "llama3", "created_at": "2024-05-01T10:00:00Z",
                  "message": {"role": "assistant", "content": content}, "done": done}
        if done:
            record.update({"done_reason": "stop", "total_duration": 1, "eval_count": 1})
        return json.dumps(record) + "\n"
    lines = [line(piece, False) for piece in pieces(json.dumps({"code": code}), count)]
    return streamed(lines + [line("", True)], "application/x-ndjson", interval)


def streamed(parts, content_type, interval):
    return {"status": 200, "headers": {"content-type": content_type}, "interval": interval,
            "chunks_hex": [part.encode("utf-8").hex() for part in parts]}


class Script:
    def __init__(self, steps, log_path):
        self.steps = steps
        self.log_path = log_path
        self.count = 0
        self.lock = threading.Lock()

    def next_step(self, record):
        with self.lock:
            step = self.steps[min(self.count, len(self.steps) - 1)]
            self.count += 1
            self.write(record)
        return step

    def log(self, record):
        with self.lock:
            self.write(record)

    def write(self, record):
        if self.log_path:
            with open(self.log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps(record) + "\n")


class Handler(BaseHTTPRequestHandler):
    # HTTP/1.1 keeps connections open, so a client that reused one would show it.
    protocol_version = "HTTP/1.1"
    script = None
    models = None

    def log_message(self, *args):
        pass

    def do_POST(self):
        self.answer()

    def do_GET(self):
        self.answer()

    def wait_for_client(self, delay):
        """Waits `delay` seconds unless the client closes first; False when it did."""
        deadline = time.monotonic() + delay
        while (left := deadline - time.monotonic()) > 0:
            readable, _, _ = select.select([self.connection], [], [], min(left, 0.05))
            if readable and self.connection.recv(1, socket.MSG_PEEK) == b"":
                return False
        return True

    def answer(self):
        length = int(self.headers.get("content-length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace")
        if self.models is not None and self.command == "GET" and self.path.endswith("/models"):
            self.script.log({"method": "GET", "path": self.path,
                             "headers": [[name, value] for name, value in self.headers.items()],
                             "body": body, "client_port": self.client_address[1]})
            payload = json.dumps({"object": "list", "data": [
                {"id": name, "object": "model", "owned_by": "organization_owner"} for name in self.models]}).encode()
            self.send_response(200)
            self.send_header("content-type", "application/json")
            self.send_header("content-length", str(len(payload)))
            self.end_headers()
            self.wfile.write(payload)
            return
        step = self.script.next_step({
            # The raw target: http.server folds a leading "//" in self.path.
            "method": self.command, "path": self.requestline.split(" ")[1],
            "headers": [[name, value] for name, value in self.headers.items()],
            "body": body, "client_port": self.client_address[1], "time": time.time()})
        if not self.wait_for_client(step.get("delay", 0)):
            return self.closed()
        action = step.get("action", "reply")
        if action == "drop":
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if "chunks_hex" in step:
            return self.stream(step)
        if "body_hex" in step:
            payload = bytes.fromhex(step["body_hex"])
        else:
            payload = step.get("body", "").encode("utf-8")
        self.send_response(step.get("status", 200))
        headers = {"content-type": "application/json", **step.get("headers", {})}
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("content-length", str(len(payload)))
        self.end_headers()
        if action == "truncate":
            self.wfile.write(payload[: len(payload) // 2])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        self.wfile.write(payload)

    def stream(self, step):
        self.send_response(step.get("status", 200))
        for name, value in {"content-type": "application/json", **step.get("headers", {})}.items():
            self.send_header(name, value)
        self.send_header("transfer-encoding", "chunked")
        self.end_headers()
        for index, chunk in enumerate(step["chunks_hex"]):
            if index and not self.wait_for_client(step.get("interval", 0)):
                return self.closed()
            payload = bytes.fromhex(chunk)
            self.wfile.write(b"%x\r\n%s\r\n" % (len(payload), payload))
            self.wfile.flush()
        if not self.wait_for_client(step.get("stall", 0)):
            return self.closed()
        self.wfile.write(b"0\r\n\r\n")

    def closed(self):
        self.script.log({"event": "closed", "path": self.requestline.split(" ")[1],
                         "client_port": self.client_address[1]})
        self.close_connection = True


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 128


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--script")
    parser.add_argument("--log")
    parser.add_argument("--ollama-code")
    parser.add_argument("--openai-code")
    parser.add_argument("--compatible-code")
    parser.add_argument("--shape", choices=sorted(SHAPES), default="llamacpp")
    parser.add_argument("--models", default="")
    parser.add_argument("--delay", type=float, default=0)
    parser.add_argument("--stream", type=int, default=0)
    parser.add_argument("--interval", type=float, default=0.05)
    args = parser.parse_args()
    if args.script:
        with open(args.script, encoding="utf-8") as file:
            steps = json.load(file)
    elif args.ollama_code is not None and args.stream:
        steps = [ollama_stream(args.ollama_code, args.stream, args.interval)]
    elif args.ollama_code is not None:
        steps = [ollama_reply(args.ollama_code)]
    elif args.openai_code is not None and args.stream:
        steps = [openai_stream(args.openai_code, args.stream, args.interval)]
    elif args.openai_code is not None:
        steps = [openai_reply(args.openai_code)]
    elif args.compatible_code is not None and args.stream:
        steps = [compatible_stream(args.compatible_code, args.shape, args.stream, args.interval)]
    elif args.compatible_code is not None:
        steps = [compatible_reply(args.compatible_code, args.shape)]
    else:
        parser.error("give --script, --ollama-code or --openai-code")
    if args.delay:
        for step in steps:
            step.setdefault("delay", args.delay)
    Handler.script = Script(steps, args.log)
    if args.compatible_code is not None:
        Handler.models = [name for name in args.models.split(",") if name]
    server = Server(("127.0.0.1", args.port), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
