#!/usr/bin/env python3
"""Packs a build directory with cpack, then checks the two .deb files as a machine with only
their declared dependencies would meet them.

Usage: check_package.py BUILD_DIR VERSION

- updater_VERSION_amd64.deb holds the program, off the PATH, and not the vendor's tool;
  updater-publish_VERSION_amd64.deb holds the tool on the PATH; neither depends on a
  development package;
- every library each packaged program loads resolves, and comes from a package that its
  .deb's Depends names (the libraries it links directly) or pulls in (their own libraries);
- the Qt platform plugin that Qt loads at run time comes from a package in the program's
  Depends, and the tool needs neither Qt nor libcurl;
- the packaged program, unpacked with dpkg -x and started from a temporary application
  directory in a private X server, opens its window and keeps running; the packaged tool,
  unpacked the same way, publishes a release with a Chinese name.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

XCB_PLUGIN = "/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so"
failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)
    return ok


def run(*cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw).stdout


def package_names(field):
    """The package names of a Depends field; each alternative group becomes a list."""
    groups = []
    for group in filter(None, (g.strip() for g in field.split(","))):
        groups.append([re.split(r"[\s(:]", alt.strip())[0] for alt in group.split("|")])
    return groups


def installed():
    """name -> (Depends + Pre-Depends, Provides) of every installed package."""
    out = run("dpkg-query", "-W", "-f=${Package}\t${Status}\t${Pre-Depends}, ${Depends}\t"
              "${Provides}\n")
    packages = {}
    for line in out.splitlines():
        name, status, depends, provides = line.split("\t")
        if status.endswith(" installed"):
            packages[name] = (depends, [p[0] for p in package_names(provides)])
    return packages


def closure(roots):
    """Every installed package that the names in roots bring in, with themselves."""
    packages = installed()
    providers = {}
    for name, (_, provides) in packages.items():
        for virtual in provides:
            providers.setdefault(virtual, []).append(name)
    seen, todo = set(), list(roots)
    while todo:
        name = todo.pop()
        for real in [name] if name in packages else providers.get(name, []):
            if real in seen:
                continue
            seen.add(real)
            for group in package_names(packages[real][0]):
                present = [alt for alt in group if alt in packages or alt in providers]
                todo.extend(present[:1])
    return seen


def owners(paths):
    """path -> the package that installed it, whichever of /lib and /usr/lib it is known by
    (None when no package did). One dpkg -S for all, since each call reads the whole database."""
    names = {}
    for path in paths:
        real = os.path.realpath(path)
        names[path] = [p[4:] if p.startswith("/usr/") else "/usr" + p for p in (path, real)]
        names[path] += [path, real]
    every = sorted({n for candidates in names.values() for n in candidates})
    out = subprocess.run(["dpkg", "-S", *every], capture_output=True, text=True).stdout
    known = {}
    for line in out.splitlines():
        package, _, file = line.partition(": ")
        if "diversion" not in line:
            known[file] = package.split(":")[0].split(",")[0]
    return {path: next((known[n] for n in c if n in known), None) for path, c in names.items()}


def libraries(binary):
    """(name, resolved path or None) of every library ldd reports for binary."""
    out = run("ldd", binary, env={"PATH": os.environ["PATH"]})
    found = []
    for line in out.splitlines():
        m = re.match(r"\s*(\S+) => (.*) \(0x", line) or re.match(r"\s*(/\S+) \(0x", line)
        if m:
            found.append((m.group(1), m.group(2) if m.lastindex == 2 else m.group(1)))
        elif "not found" in line:
            found.append((line.split()[0], None))
    return found


def needed(binary):
    return re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]", run("readelf", "-d", binary))


def check_libraries(binary, direct, pulled, linked_named=True):
    """Every library of binary resolves, from a package that Depends brings in; with
    linked_named, the ones it links directly from a package that Depends names."""
    libs = libraries(binary)
    check(len(libs) > 5, f"ldd lists the libraries of {binary} ({len(libs)})")
    linked = set(needed(binary))
    packages = owners([path for _, path in libs if path])
    for name, path in libs:
        if not check(path is not None, f"{name} resolves"):
            continue
        package = packages[path]
        allowed = direct if linked_named and os.path.basename(name) in linked else pulled
        how = "named in" if package in direct else "brought in by"
        check(package in allowed, f"{name} comes from {package}, {how} Depends")
        check(package is not None and not package.endswith("-dev"),
              f"{name} needs no development package")


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=(write,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        display = f.readline().strip()
    return xvfb, ":" + display


def check_runs(binary, work):
    app = os.path.join(work, "app")
    os.makedirs(app)
    shutil.copy2(binary, app)
    with open(os.path.join(app, "Config.ini"), "w") as f:
        f.write("[UPDATE]\nLISTADDRESS=http://127.0.0.1:9/list.ini\n\n[INFO]\nVERSION=1.0\n")
    xvfb, display = start_xvfb()
    # Nothing of the build or of the test environment: only what the package gives.
    env = {"PATH": "/usr/bin:/bin", "HOME": work, "DISPLAY": display}
    updater = subprocess.Popen([os.path.join(app, "updater")], cwd=work, env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        window = ""
        deadline = time.monotonic() + 20
        while not window and updater.poll() is None and time.monotonic() < deadline:
            time.sleep(0.2)
            window = subprocess.run(
                ["xdotool", "search", "--pid", str(updater.pid), "--name", "^自动升级$"],
                env=dict(env), capture_output=True, text=True).stdout.strip()
        check(bool(window), "the packaged updater opens its window 自动升级 under X")
        time.sleep(2)
        check(updater.poll() is None, "it is still running 2 s later")
    finally:
        if updater.poll() is None:
            updater.send_signal(signal.SIGTERM)
        output = updater.communicate(timeout=10)[0]
        xvfb.terminate()
        xvfb.wait(timeout=10)
    check(updater.returncode == -signal.SIGTERM, f"it ended by our signal ({updater.returncode})")
    if output.strip():
        print("its output:\n" + output)


# Where a package's files would be found by name alone.
PATH_DIRS = ("usr/bin", "bin", "usr/sbin", "sbin", "usr/games", "usr/local/bin")


def unpack(deb, root):
    """The package's Depends names, what they bring in, and its files, unpacked under root."""
    depends_field = run("dpkg-deb", "-f", deb, "Depends").strip()
    print(f"{os.path.basename(deb)} Depends: {depends_field}")
    direct = {alt for group in package_names(depends_field) for alt in group}
    check(not any(p.endswith("-dev") for p in direct), "Depends names no -dev package")
    run("dpkg", "-x", deb, root)
    files = [os.path.relpath(os.path.join(d, f), root) for d, _, names in os.walk(root)
             for f in names]
    return direct, closure(direct), files


def check_program_package(deb, work):
    root = os.path.join(work, "program")
    direct, pulled, files = unpack(deb, root)
    check("qt6-qpa-plugins" in direct, "Depends names qt6-qpa-plugins (the xcb plugin)")
    on_path = [f for f in files if os.path.dirname(f) in PATH_DIRS]
    check(not on_path, f"the program's package puts nothing on the PATH ({on_path})")
    check(not any("updater-publish" in f for f in files),
          "the program's package does not hold the vendor's tool")
    binary = os.path.join(root, "usr/libexec/updater/updater")
    if not check(os.access(binary, os.X_OK), "the package holds usr/libexec/updater/updater"):
        return
    check(".debug_info" not in run("readelf", "-S", binary), "the packaged program is stripped")
    check(os.path.exists(os.path.join(root, "usr/share/doc/updater/LICENSE-NotoSansCJK.txt")),
          "the package carries the embedded font's licence")
    check_libraries(binary, direct, pulled)
    check(owners([XCB_PLUGIN])[XCB_PLUGIN] in direct, f"{XCB_PLUGIN} comes from a package in Depends")
    check_libraries(XCB_PLUGIN, direct, pulled, linked_named=False)
    check_runs(binary, work)


def check_tool_package(deb, work):
    root = os.path.join(work, "tool")
    direct, pulled, files = unpack(deb, root)
    check(files == ["usr/bin/updater-publish"], f"the tool's package holds the tool alone ({files})")
    check(not any(p.startswith(("libqt6", "qt6-", "libcurl")) for p in pulled),
          "the tool's package brings in neither Qt nor libcurl")
    tool = os.path.join(root, "usr/bin/updater-publish")
    if not check(os.access(tool, os.X_OK), "the package holds usr/bin/updater-publish"):
        return
    check(".debug_info" not in run("readelf", "-S", tool), "the packaged tool is stripped")
    check_libraries(tool, direct, pulled)
    release = os.path.join(work, "release")
    os.makedirs(release)
    with open(os.path.join(release, "使用说明.txt"), "w") as f:
        f.write("说明\n")
    env = {"PATH": "/usr/bin:/bin", "HOME": work}
    result = subprocess.run([tool, "--version", "1.0", "--base-url", "https://h/1.0/", "release"],
                            cwd=work, env=env, capture_output=True, text=True)
    check(result.returncode == 0 and "FILE1=https://h/1.0/使用说明.txt\n" in result.stdout,
          f"the packaged tool publishes a release with a Chinese name ({result.stderr.strip()})")


def main():
    build, version = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="updater-package-")
    try:
        run("cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"),
            "-B", os.path.join(work, "out"))
        program = os.path.join(work, "out", f"updater_{version}_amd64.deb")
        tool = os.path.join(work, "out", f"updater-publish_{version}_amd64.deb")
        if check(os.path.exists(program), f"cpack gives {os.path.basename(program)}"):
            check_program_package(program, work)
        if check(os.path.exists(tool), f"cpack gives {os.path.basename(tool)}"):
            check_tool_package(tool, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
    print(f"{len(failures)} failed" if failures else "all passed")
    sys.exit(1 if failures else 0)
