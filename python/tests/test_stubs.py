"""Editors complete and document every name: the stubs name what the module has, and each
public name carries a docstring."""
import ast
import os

import pomaro
from pomaro import _pomaro

STUBS = os.path.join(os.path.dirname(_pomaro.__file__), "_pomaro.pyi")


def stub_names():
    tree = ast.parse(open(STUBS).read())
    names = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            names[node.name] = {n.name for n in node.body if isinstance(n, ast.FunctionDef)}
        elif isinstance(node, ast.FunctionDef):
            names[node.name] = set()
    return names


def public(obj):
    return {n for n in dir(obj) if not n.startswith("_")}


def test_stubs_name_what_the_module_has():
    stubs = stub_names()
    assert set(stubs) == public(_pomaro)
    assert set(pomaro.__all__) == public(_pomaro)
    for name, members in stubs.items():
        obj = getattr(_pomaro, name)
        if isinstance(obj, type) and not issubclass(obj, BaseException):
            assert {m for m in members if not m.startswith("_")} == public(obj), name


def test_every_public_name_has_a_docstring():
    for name in public(_pomaro):
        obj = getattr(_pomaro, name)
        assert obj.__doc__, name
        if isinstance(obj, type) and not issubclass(obj, BaseException):
            for member in public(obj):
                assert getattr(obj, member).__doc__, f"{name}.{member}"
