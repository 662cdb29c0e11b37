#!/usr/bin/env python3
"""Every link between the project's documents leads somewhere: the README's and docs/'s
relative links name a file of the tree and, after a '#', a heading of that file (as GitHub
makes a heading's anchor: lower case, punctuation dropped, blanks as '-').

    doc_links_test.py SOURCE_DIR
"""
import glob
import os
import re
import sys

LINK = re.compile(r"\]\(([^)\s]+)\)")


def anchor(heading):
    text = heading.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    with open(path, encoding="utf-8") as file:
        text = re.sub(r"```.*?```", "", file.read(), flags=re.S)
    return {anchor(line.lstrip("#")) for line in text.splitlines() if line.startswith("#")}


def faults_of(document, source_dir):
    with open(document, encoding="utf-8") as file:
        text = re.sub(r"```.*?```", "", file.read(), flags=re.S)
    faults = []
    for target in LINK.findall(text):
        if re.match(r"[a-z]+:", target):
            continue
        path, _, fragment = target.partition("#")
        linked = os.path.normpath(os.path.join(os.path.dirname(document), path)) if path else document
        where = os.path.relpath(document, source_dir)
        if not os.path.exists(linked):
            faults.append(f"{where}: {target}: no such file")
        elif fragment and linked.endswith(".md") and fragment not in anchors(linked):
            faults.append(f"{where}: {target}: no such heading")
    return faults


def main():
    source_dir = sys.argv[1]
    documents = [os.path.join(source_dir, "README.md")] + sorted(glob.glob(os.path.join(source_dir, "docs", "*.md")))
    faults = [fault for document in documents for fault in faults_of(document, source_dir)]
    for fault in faults:
        print("FAILED: " + fault, file=sys.stderr)
    print(f"{len(documents)} documents, {len(faults)} broken links")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
