#!/usr/bin/env python3
"""The Debian package: built with cpack from the build tree and checked, then
installed with apt-get and purged again where root allows it."""

import glob
import os
import re
import shutil
import subprocess
import tempfile

from installed import APP_ID, SKIP, Failure, main, run  # also puts the end-to-end driver on the path
import xdriver  # noqa: E402

# Runs detached from the test, so that a test killed half way cannot leave
# the package installed or dpkg in the middle of a change: whatever happens,
# the package is purged before the script ends. One at a time on a machine.
PACKAGE_ROUND = r"""
set -u
deb=$1 out=$2 fixture=$3
exec >"$out/log" 2>&1
exec 9>/run/lock/vardeck-package-test.lock
flock -w 300 9 || { echo busy >"$out/skip"; exit 0; }
finish() { echo done >"$out/done"; }
trap finish EXIT
if dpkg-query -W -f='${Status}' vardeck 2>/dev/null | grep -q installed; then
  echo "vardeck is installed on this machine already: it is not the test's to remove" >"$out/skip"
  exit 0
fi
if [ -n "$(dpkg --audit 2>&1)" ]; then
  echo "dpkg reports unfinished packages; the test does not touch them" >"$out/skip"
  exit 0
fi
apt="apt-get -y -q -o DPkg::Lock::Timeout=300 --no-install-recommends"
# Quick, offline and touching nothing else: only when every dependency is
# installed already and no other package would change.
others=$($apt -s install "$deb" 2>&1 | grep -E '^(Inst|Remv|Purg) ' | grep -v '^Inst vardeck ')
if [ -n "$others" ]; then
  echo "installing the package would change others: $others" >"$out/skip"
  exit 0
fi
DEBIAN_FRONTEND=noninteractive $apt install "$deb" </dev/null
echo $? >"$out/installed"
dpkg-query -L vardeck >"$out/files" 2>/dev/null
env -i HOME=/nonexistent PATH=/usr/bin:/bin brimlow --version >"$out/version"
[ -n "$fixture" ] && gio info -a standard::content-type "$fixture" >"$out/type" 2>&1
xdg-mime query default application/x-paradox-table >"$out/default" 2>&1
DEBIAN_FRONTEND=noninteractive $apt purge vardeck </dev/null || dpkg --purge vardeck
echo $? >"$out/purged"
dpkg-query -W -f='${Status}' vardeck >"$out/status_after" 2>&1
dpkg --audit >"$out/audit" 2>&1
"""


def build_package(args, out):
    done = run(["cpack", "-G", "DEB", "--config", os.path.join(args.build, "CPackConfig.cmake"),
                "-B", out], timeout=240)
    debs = glob.glob(os.path.join(out, "vardeck_*.deb"))
    if done.returncode != 0 or len(debs) != 1:
        raise Failure(f"cpack -G DEB failed:\n{done.stdout}{done.stderr}")
    package = debs[0]
    depends = run(["dpkg-deb", "-f", package, "Depends"]).stdout.strip()
    # libxlsxwriter only through the workbook module, which the host loads.
    for needed in ("libqt6widgets6", "libsqlite3-0", "qt6-qpa-plugins", "libxlsxwriter4"):
        if needed not in depends:
            raise Failure(f"the package does not depend on {needed}: {depends}")
    contents = run(["dpkg-deb", "-c", package]).stdout
    if not re.search(r"\./usr/lib/\S*vardeck/libvardeck_xlsx\.so\n", contents):
        raise Failure("the package holds no workbook module beside the host library")
    if not re.search(r"\./usr/lib/\S*vardeck/vardeck_sqlite\.so\n", contents):
        raise Failure("the package holds no SQLite extension beside the host library")
    for path in ("./usr/bin/brimlow", f"./usr/share/applications/{APP_ID}.desktop",
                 f"./usr/share/mime/packages/{APP_ID}.xml", "./usr/share/man/man1/brimlow.1.gz"):
        if path not in contents:
            raise Failure(f"the package holds no {path}")
    # The caches belong to the system's own packages, rebuilt by their triggers.
    for cache in ("mime.cache", "mimeinfo.cache", "icon-theme.cache"):
        if cache in contents:
            raise Failure(f"the package holds a {cache}")
    return package


def deb(args):
    with tempfile.TemporaryDirectory(prefix="vardeck-deb-") as out:
        package = build_package(args, out)
        print(f"built {os.path.basename(package)}")
        if os.geteuid() != 0 or not shutil.which("apt-get") or not shutil.which("flock"):
            print("SKIP: installing the package needs root and apt-get")
            return SKIP
        fixture = ""
        if args.fixtures:
            fixture = os.path.join(args.fixtures, "paradox", "geog", "County.DB")
        round_dir = tempfile.mkdtemp(prefix="vardeck-deb-round-")
        os.chmod(round_dir, 0o755)
        shutil.copy(package, round_dir)
        package = os.path.join(round_dir, os.path.basename(package))
        subprocess.Popen(["setsid", "sh", "-c", PACKAGE_ROUND, "sh", package, round_dir, fixture],
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, start_new_session=True)

        def result(name):
            path = os.path.join(round_dir, name)
            return open(path).read().strip() if os.path.exists(path) else None

        xdriver.wait_until("the package round to finish", lambda: result("done") or result("skip"),
                           timeout=500, interval=0.5)
        shutil.copy(os.path.join(round_dir, "log"), os.path.join(args.artifacts, "package.log"))
        if result("skip"):
            print(f"SKIP: {result('skip')}")
            return SKIP
        log = result("log")
        try:
            if result("installed") != "0":
                raise Failure(f"apt-get install failed:\n{log}")
            if not re.fullmatch(r"brimlow \d+\.\d+(\.\d+)?", result("version") or ""):
                raise Failure(f"the installed brimlow --version says {result('version')!r}")
            if fixture and "application/x-paradox-table" not in (result("type") or ""):
                raise Failure(f"the system takes a Paradox table for {result('type')!r}")
            if result("default") != f"{APP_ID}.desktop":
                raise Failure(f"Paradox tables open with {result('default')!r}")
            if result("purged") != "0" or "installed" in (result("status_after") or "").split():
                raise Failure(f"the package was not removed:\n{log}")
            if result("audit"):
                raise Failure(f"dpkg --audit after the removal: {result('audit')}")
            # Its files, and its own folders (shared ones such as /usr/bin stay).
            left = [f for f in (result("files") or "").split("\n") if f.startswith("/usr/") and (
                os.path.isfile(f) or ("vardeck" in f and os.path.exists(f)))]
            if left:
                raise Failure(f"files left behind by the removal: {left}")
        finally:
            shutil.rmtree(round_dir, ignore_errors=True)
    print("PASSED")
    return 0


if __name__ == "__main__":
    main(deb)
