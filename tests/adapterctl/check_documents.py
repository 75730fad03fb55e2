#!/usr/bin/env python3
"""Checks the JSON documents the adapterctl tests collected against the
published schemas: docs/schemas/adapterctl-document.schema.json for what
every document holds, adapterctl-<command>.schema.json for the command's
own fields (adapterctl-usage for a command line that did not parse). Every
field must be named by one of the two schemas (or be a "<field>_hex"
beside one). The JSON lines of --progress=json runs (*.progress, standard
error as it came) are checked against progress-line.schema.json. The
checked documents are removed.

usage: check_documents.py SCHEMA_DIR DOCUMENT_DIR
"""
import json
import pathlib
import sys

import jsonschema


def load_schema(path):
    schema = json.loads(path.read_text(encoding="utf-8"))
    cls = jsonschema.validators.validator_for(schema)
    cls.check_schema(schema)
    return cls(schema)


def problems_of(raw, envelope, schemas):
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as error:
        return [f"not UTF-8: {error}"]
    try:
        doc = json.loads(text)
    except json.JSONDecodeError as error:
        return [f"not one JSON document: {error}"]
    if not isinstance(doc, dict):
        return ["not a JSON object"]
    problems = [e.message for e in envelope.iter_errors(doc)]
    name = doc.get("command") or "usage"
    command = schemas.get(name)
    if command is None:
        return problems + [f"no schema for the command {name!r}"]
    problems += [f"{list(e.path)}: {e.message}" for e in command.iter_errors(doc)]
    known = set(envelope.schema["properties"]) | set(command.schema.get("properties", {}))
    for key in doc:
        if key not in known and not (key.endswith("_hex") and key[:-4] in doc):
            problems.append(f"field {key!r} is in no schema")
    return problems


def progress_problems(raw, schema):
    problems = []
    for number, line in enumerate(raw.decode("utf-8", errors="replace").splitlines(), 1):
        if not line.startswith("{"):
            continue
        try:
            problems += [f"line {number}: {e.message}" for e in schema.iter_errors(json.loads(line))]
        except json.JSONDecodeError as error:
            problems.append(f"line {number}: not one JSON object: {error}")
    return problems


def main():
    schema_dir, document_dir = map(pathlib.Path, sys.argv[1:3])
    envelope = load_schema(schema_dir / "adapterctl-document.schema.json")
    schemas = {}
    for path in schema_dir.glob("adapterctl-*.schema.json"):
        name = path.name[len("adapterctl-"):-len(".schema.json")]
        if name != "document":
            schemas[name] = load_schema(path)
    progress_schema = load_schema(schema_dir / "progress-line.schema.json")
    documents = sorted(document_dir.glob("*.json")) if document_dir.is_dir() else []
    streams = sorted(document_dir.glob("*.progress")) if document_dir.is_dir() else []
    if not documents and not streams:
        print(f"no documents in {document_dir}: run the adapterctl tests first")
        return 1
    failed = 0
    for path in documents + streams:
        raw = path.read_bytes()
        if path.suffix == ".progress":
            problems = progress_problems(raw, progress_schema)
        else:
            problems = problems_of(raw, envelope, schemas)
        if problems:
            failed += 1
            args = path.with_suffix(".args")
            print(f"{path.name} ({args.read_text(errors='replace') if args.exists() else '?'}):")
            for problem in problems:
                print(f"  {problem}")
    print(f"{len(documents)} documents and {len(streams)} progress streams checked, {failed} failed")
    for path in document_dir.iterdir():
        path.unlink()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
