#!/usr/bin/python3
"""An SSH server that accepts no login and records every answer it is sent.

    recording_sshd.py FOLDER [PROMPT ...]

Listens on a free loopback port and writes, in FOLDER:
  port          the port, once it listens
  known_hosts   its host key, as a known_hosts line for [127.0.0.1]:PORT
  answers       one JSON object per line: {"user", "method", "prompt", "answer"}
Keyboard-interactive asks the PROMPTs one round each ("Password: " when none is given); the password
method is offered too. Every attempt fails, so a client goes on sending what it has. It runs until
it is ended by its PID.
"""

import json
import os
import socket
import sys
import threading

import paramiko

folder = sys.argv[1]
prompts = sys.argv[2:] or ["Password: "]
host_key = paramiko.RSAKey.generate(2048)
lock = threading.Lock()


def record(user, method, prompt, answer):
    with lock, open(os.path.join(folder, "answers"), "a", encoding="utf-8") as out:
        out.write(json.dumps({"user": user, "method": method, "prompt": prompt, "answer": answer}) + "\n")


class Server(paramiko.ServerInterface):
    def __init__(self):
        self.user = ""
        self.round = 0

    def get_allowed_auths(self, username):
        return "keyboard-interactive,password"

    def check_auth_none(self, username):
        self.user = username
        return paramiko.AUTH_FAILED

    def check_auth_password(self, username, password):
        record(username, "password", "", password)
        return paramiko.AUTH_FAILED

    def check_auth_interactive(self, username, submethods):
        self.user = username
        self.round = 0
        return self.query()

    def query(self):
        return paramiko.InteractiveQuery("", "", (prompts[self.round], False))

    def check_auth_interactive_response(self, responses):
        for answer in responses:
            record(self.user, "keyboard-interactive", prompts[self.round], answer)
        self.round += 1
        if self.round < len(prompts):
            return self.query()
        return paramiko.AUTH_FAILED


def serve(connection):
    transport = paramiko.Transport(connection)
    transport.add_server_key(host_key)
    try:
        transport.start_server(server=Server())
        while transport.is_active():
            transport.join(1)
    except Exception:  # a client that leaves mid-handshake ends its thread, not the server
        pass
    finally:
        transport.close()


listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(16)
port = listener.getsockname()[1]
with open(os.path.join(folder, "known_hosts"), "w", encoding="utf-8") as out:
    out.write("[127.0.0.1]:%d %s %s\n" % (port, host_key.get_name(), host_key.get_base64()))
with open(os.path.join(folder, "port.tmp"), "w", encoding="utf-8") as out:
    out.write(str(port))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
while True:
    client, _ = listener.accept()
    threading.Thread(target=serve, args=(client,), daemon=True).start()
