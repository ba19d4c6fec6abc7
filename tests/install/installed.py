"""What the install tests share: the prefix that install_into_prefix
filled, its programs run with nothing of the build's environment, and the
command line every test takes."""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from xdriver import Failure  # noqa: E402

SKIP = 77
APP_ID = "org.vardeck.Vardeck"
DELIVERED = ["OBJTBL.DB", "PICS.DB", "PROINI.DB", "PROJLIST.DB"]


def run(command, env=None, cwd=None, timeout=60):
    return subprocess.run(command, env=env, cwd=cwd, capture_output=True, text=True,
                          timeout=timeout, stdin=subprocess.DEVNULL)


def need_tool(tool):
    if not shutil.which(tool):
        raise Failure(f"{tool} is not installed (scripts/packages.txt names its package)")


def bare_env(home, **extra):
    """What a login from a desktop launcher has: a HOME and a PATH, nothing of ours."""
    env = {"HOME": home, "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"}
    env.update(extra)
    return env


def engine_file(name):
    """The engine's own files beside the tables: its main database, which
    lives with its process, and the notes of each table's last quick check."""
    return name.startswith(".vardeck-") and (".main" in name or name.endswith(".checked"))


def tables(directory):
    """The files of `directory` but the engine's own."""
    return sorted(name for name in os.listdir(directory) if not engine_file(name))


def digest(directory):
    """Every file of `directory` but the engine's own, with a hash of its bytes."""
    return {name: hashlib.sha256(open(os.path.join(directory, name), "rb").read()).hexdigest()
            for name in tables(directory)}


def desktop_entry(path):
    entry = {}
    for line in open(path, encoding="utf-8"):
        if "=" in line and not line.startswith("#"):
            key, value = line.rstrip("\n").split("=", 1)
            entry[key] = value
    return entry


class Install:
    def __init__(self, prefix):
        self.prefix = prefix
        self.share = os.path.join(prefix, "share")
        self.bin = os.path.join(prefix, "bin")

    def path(self, *parts):
        return os.path.join(self.prefix, *parts)

    def program(self, name):
        return os.path.join(self.bin, name)


def main(test):
    """Runs test(args) and exits with its status; a Failure fails it."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--fixtures", default="")
    args = parser.parse_args()
    if args.fixtures and not os.path.isdir(os.path.join(args.fixtures, "paradox")):
        args.fixtures = ""
    os.makedirs(args.artifacts, exist_ok=True)
    try:
        status = test(args)
    except Failure as failure:
        print(f"FAILED: {failure}")
        status = 1
    sys.exit(status)
