#!/usr/bin/python3
"""Checks the winget and Scoop manifests scripts/windows-manifests wrote into a build folder:
every field each format requires, every hash against its file, the nested and portable files
against the zips' contents, and names, version and publisher against the one project() line and
the installer's uninstall entry.
    check_windows_manifests.py ROOT BUILD_DIR RELEASE_URL"""
import hashlib
import json
import re
import sys
import zipfile
from pathlib import Path

import yaml

root, build, release_url = Path(sys.argv[1]), Path(sys.argv[2]), sys.argv[3].rstrip("/")
problems = []


def check(condition, what):
    if not condition:
        problems.append(what)
    return condition


def defines(nsh):
    return dict(re.findall(r'^!define (\w+) "(.*)"$', nsh.read_text(), re.M))


# The one version and name: project(NAME VERSION A.B.C[.D]) in CMakeLists.txt.
project = re.search(r"^project\((\w+) VERSION (\d+)\.(\d+)\.(\d+)", (root / "CMakeLists.txt").read_text(), re.M)
app, version = project.group(1), ".".join(project.group(2, 3, 4))
names = defines(build / "generated/windows-package.nsh")

# The uninstall entry as installer.nsi writes it: its key's last part and its Publisher value.
nsi = (root / "resources/windows/installer.nsi").read_text()
nsi_defines = dict(re.findall(r'^!define (\w+) "(.*)"$', nsi, re.M))


def expand(text):
    return re.sub(r"\$\{(\w+)\}", lambda m: expand(nsi_defines.get(m.group(1), names.get(m.group(1), m.group(0)))), text)


uninstall_key = expand(nsi_defines["UNINSTALL_KEY"])
product_code = uninstall_key.rsplit("\\", 1)[1]
check(uninstall_key.startswith("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"), f"uninstall key {uninstall_key}")
check(version not in product_code and names["QUENMOOR_VERSION_TEXT"] not in product_code,
      f"the uninstall key {product_code} changes with the version")
publisher = re.search(r'WriteRegStr HKLM "\$\{UNINSTALL_KEY\}" "Publisher" "(.*)"', nsi)
uninstall_publisher = expand(publisher.group(1)) if check(publisher, "installer.nsi writes no Publisher") else None

# Every packaged build beside this one, by architecture: its zip and installer.
downloads = {}
for nsh in sorted(build.parent.glob("*/generated/windows-package.nsh")):
    other = defines(nsh)
    arch = other["QUENMOOR_WINDOWS_ARCH"]
    zip_file, setup = nsh.parent.parent / other["QUENMOOR_ZIP_NAME"], nsh.parent.parent / other["QUENMOOR_SETUP_NAME"]
    if zip_file.name == f"{app}-{version}-windows-{arch}.zip" and zip_file.exists() and setup.exists():
        downloads.setdefault(arch, {zip_file.name: zip_file, setup.name: setup})
check(downloads, "no packaged build found")


def sha256(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def download(url, where):
    """The packaged file an address names, after checking it is under the release address."""
    name = url.rsplit("/", 1)[-1]
    check(url == f"{release_url}/{name}", f"{where}: {url} is not under {release_url}")
    for files in downloads.values():
        if name in files:
            return files[name]
    check(False, f"{where}: {url} names no packaged file")
    return None


def all_strings(node, where):
    """Any YAML reader gets text: 1.10.0, 1.00, none, yes stay what they say."""
    if isinstance(node, dict):
        for key, value in node.items():
            all_strings(value, f"{where}.{key}")
    elif isinstance(node, list):
        for i, value in enumerate(node):
            all_strings(value, f"{where}[{i}]")
    else:
        check(isinstance(node, str), f"{where} reads as {type(node).__name__} {node!r}, not text")


# --- winget ----------------------------------------------------------------------------------
identifier = f"{app}.{app}"
required = {
    "version": ["PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType", "ManifestVersion"],
    "defaultLocale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PackageName",
                      "License", "ShortDescription", "ManifestType", "ManifestVersion"],
    "installer": ["PackageIdentifier", "PackageVersion", "Installers", "ManifestType", "ManifestVersion"],
}
files = {"version": f"{identifier}.yaml", "defaultLocale": f"{identifier}.locale.en-US.yaml",
         "installer": f"{identifier}.installer.yaml"}
winget = {}
for kind, name in files.items():
    path = build / "manifests/winget" / name
    if not check(path.exists(), f"winget: {name} is missing"):
        continue
    text = path.read_text()
    # BaseLoader: every scalar as the text it is, as winget's own reader takes them.
    manifest = winget[kind] = yaml.load(text, Loader=yaml.BaseLoader)
    all_strings(yaml.safe_load(text), name)
    for field in required[kind]:
        check(manifest.get(field) not in (None, "", []), f"winget {name}: no {field}")
    check(manifest.get("ManifestType") == kind, f"winget {name}: ManifestType {manifest.get('ManifestType')}")
    check(manifest.get("ManifestVersion") == "1.10.0", f"winget {name}: ManifestVersion {manifest.get('ManifestVersion')}")
    check(manifest.get("PackageIdentifier") == identifier, f"winget {name}: PackageIdentifier")
    check(manifest.get("PackageVersion") == version, f"winget {name}: PackageVersion {manifest.get('PackageVersion')} for {version}")
if "version" in winget:
    check(winget["version"]["DefaultLocale"] == "en-US", "winget: DefaultLocale")
if "defaultLocale" in winget:
    locale = winget["defaultLocale"]
    check(locale["PackageLocale"] == "en-US", "winget: PackageLocale")
    check(locale["PackageName"] == app, f"winget: PackageName {locale['PackageName']}")
    check(locale["Publisher"] == uninstall_publisher, f"winget: Publisher {locale['Publisher']} is not the uninstall entry's {uninstall_publisher}")
    check(locale["License"] == (root / "LICENSE").read_text().splitlines()[0].removesuffix(" License"), "winget: License")
if "installer" in winget:
    installers = winget["installer"]["Installers"]
    kinds = sorted((i.get("Architecture"), i.get("InstallerType")) for i in installers)
    check(kinds == sorted((a, t) for a in downloads for t in ("nullsoft", "zip")),
          f"winget: installers {kinds} for the packaged architectures {sorted(downloads)}")
    for i in installers:
        where = f"winget installer {i.get('Architecture')} {i.get('InstallerType')}"
        for field in ("Architecture", "InstallerType", "InstallerUrl", "InstallerSha256"):
            check(i.get(field), f"{where}: no {field}")
        file = download(i.get("InstallerUrl", ""), where)
        if not file:
            continue
        check(i["InstallerSha256"].lower() == sha256(file), f"{where}: InstallerSha256 is not {file.name}'s")
        check(re.fullmatch(r"[0-9A-Fa-f]{64}", i["InstallerSha256"]), f"{where}: InstallerSha256 form")
        if i["InstallerType"] == "nullsoft":
            check(file.name == f"{app}-{version}-setup-{i['Architecture']}.exe", f"{where}: {file.name}")
            check(i.get("ProductCode") == product_code, f"{where}: ProductCode {i.get('ProductCode')} for {product_code}")
            entry = (i.get("AppsAndFeaturesEntries") or [{}])[0]
            check(entry.get("ProductCode") == product_code, f"{where}: AppsAndFeaturesEntries ProductCode")
            check(entry.get("Publisher") == uninstall_publisher, f"{where}: AppsAndFeaturesEntries Publisher")
            check(entry.get("DisplayName") == app, f"{where}: AppsAndFeaturesEntries DisplayName")
            check(entry.get("DisplayVersion") == names["QUENMOOR_VERSION_TEXT"], f"{where}: DisplayVersion")
        else:
            check(file.name == f"{app}-{version}-windows-{i['Architecture']}.zip", f"{where}: {file.name}")
            check(i.get("NestedInstallerType") == "portable", f"{where}: NestedInstallerType")
            nested = i.get("NestedInstallerFiles") or []
            check(len(nested) == 1, f"{where}: NestedInstallerFiles {nested}")
            listing = zipfile.ZipFile(file).namelist()
            for n in nested:
                check(n.get("RelativeFilePath", "").replace("\\", "/") in listing and
                      n["RelativeFilePath"].replace("\\", "/").endswith("quenmoor-cli.exe"),
                      f"{where}: {n.get('RelativeFilePath')} is not quenmoor-cli.exe in the zip")
                check(n.get("PortableCommandAlias") == "quenmoor-cli", f"{where}: PortableCommandAlias")

# --- Scoop -----------------------------------------------------------------------------------
scoop_path = build / f"manifests/scoop/{app.lower()}.json"
if check(scoop_path.exists(), "scoop: the manifest is missing"):
    scoop = json.loads(scoop_path.read_text())
    for field in ("version", "description", "homepage", "license", "architecture", "bin", "shortcuts"):
        check(scoop.get(field), f"scoop: no {field}")
    check(scoop.get("version") == version, f"scoop: version {scoop.get('version')} for {version}")
    check(re.fullmatch(r"[\w\-.+_]+", scoop.get("version", "")), "scoop: version form")
    bits = {"x64": "64bit", "x86": "32bit"}
    architecture = scoop.get("architecture", {})
    check(sorted(architecture) == sorted(bits[a] for a in downloads),
          f"scoop: architectures {sorted(architecture)} for {sorted(downloads)}")
    check(scoop.get("bin") == "quenmoor-cli.exe", f"scoop: bin {scoop.get('bin')}")
    check(scoop.get("shortcuts") == [["Quenmoor.exe", app]], f"scoop: shortcuts {scoop.get('shortcuts')}")
    for arch, entry in architecture.items():
        where = f"scoop {arch}"
        if not (check(entry.get("url"), f"{where}: no url") and check(entry.get("hash"), f"{where}: no hash")):
            continue
        file = download(entry["url"], where)
        if not file:
            continue
        check(entry["hash"].lower() == sha256(file), f"{where}: hash is not {file.name}'s")
        folder = entry.get("extract_dir", scoop.get("extract_dir"))
        listing = zipfile.ZipFile(file).namelist()
        for program in ("quenmoor-cli.exe", "Quenmoor.exe"):
            inside = f"{folder}/{program}" if folder else program
            check(inside in listing, f"{where}: {inside} is not in {file.name}")

if problems:
    print("manifests:\n  " + "\n  ".join(problems), file=sys.stderr)
    sys.exit(1)
print(f"manifests: winget and Scoop hold every required field; {sum(len(f) for f in downloads.values())} hashes "
      f"match their files ({', '.join(sorted(downloads))}); version {version} and names agree")
