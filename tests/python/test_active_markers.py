"""Resolving !active documents: the lookup markers, calc, placeholders,
inheritance, private keys, secrets and the final checks."""

import pytest

import kirv_native


def active(body, env=None, **kwargs):
    return kirv_native.parse_active("!active\n" + body, env=env if env is not None else {}, **kwargs)


@pytest.mark.parametrize(
    "body, env, expected",
    [
        ("port:env:default:8080 PORT\n", {}, 8080),
        ("port:env:default:8080 PORT\n", {"PORT": "9000"}, 9000),
        ("port(string):env:default:8080 PORT\n", {"PORT": "9000"}, "9000"),
        ("port:env:default:8080 PORT\n", {"PORT": ""}, 8080),
        ("port:env:default:localhost:8080 PORT\n", {}, "localhost:8080"),
        ("port:env PORT\n", {}, None),
        ("port:env PORT\n", {"PORT": "'quoted'"}, "quoted"),
        ("port:env PORT\n", {"PORT": "+5"}, 5),
        ("port:env PORT\n", {"PORT": "1e3"}, 1000.0),
        # A type hint applies to what the chain produces, not to the name.
        ("port(int):env PORT\n", {"PORT": "8080"}, 8080),
        ("port(int):env PORT\n", {"PORT": "abc"}, "TYPE_ERR: 'port' expected int but got string"),
        ("port(bool):env PORT\n", {"PORT": "true"}, True),
        ("port:default:5\n", {}, 5),
        ("port:default:5 7\n", {}, 7),
        ("port:default:5 null\n", {}, 5),
        ("port:default:5 ''\n", {}, 5),
        ("port:default\n", {}, {}),
        ("port(string):default:5\n", {}, "5"),
        # An argument spelling a marker switches it on: calc evaluates the
        # empty text before default could store "calc".
        ("port:default:calc ''\n", {}, 0),
    ],
)
def test_env_and_default(body, env, expected):
    assert active(body, env)["port"] == expected


def test_env_map_hides_the_process_environment(monkeypatch):
    monkeypatch.setenv("KIRV_TEST_VAR", "from-process")
    assert active("v:env KIRV_TEST_VAR\n", {})["v"] is None
    assert kirv_native.parse_active("!active\nv:env KIRV_TEST_VAR\n")["v"] == "from-process"


@pytest.mark.parametrize(
    "body, key, expected",
    [
        ("price 21\ntotal:ref:calc:*2 price\n", "total", 42),
        ("price 21\ntotal:ref:calc:x price\n", "total", 21),
        ("price 21\ntotal:ref:calc:/0 price\n", "total", "CALC_ERR: KIRV :calc — division by zero"),
        ("db\n  host h\nx:ref db.host\n", "x", "h"),
        ("x:ref nowhere\n", "x", None),
        ("db\n  host h\n  x:ref host\n", "db", {"host": "h", "x": "h"}),
        ("a.b 1\na\n  b 2\nx:ref a.b\n", "x", 1),
        ("a:alias a\n", "a", "ALIAS_ERR: self-referential alias: a → a"),
        ("a:alias b\nb:alias a\n", "a", "ALIAS_ERR: circular alias detected: a → b"),
        ("a:alias b\nb:alias a\n", "b", "ALIAS_ERR: circular alias detected: a → b"),
        ("o\n  a:alias o.a\n", "o", {"a": "ALIAS_ERR: self-referential alias: o.a → o.a"}),
        ("t 5\na:alias t\n", "a", 5),
        ("a:alias missing\n", "a", None),
        ("status:map:code\n  - 1: ok\n  - 2: fail\ncode 2\n", "status", "fail"),
        ("status:map:code\n  - 1: ok\n  - 2: 7\ncode 2\n", "status", 7),
        ("status:map:code\n  - 1: ok\ncode 3\n", "status", None),
        ("status:map\n  - : empty\n  - 1: ok\n", "status", "empty"),
    ],
)
def test_references(body, key, expected):
    assert active(body)[key] == expected


def test_i18n_plural_form_with_count():
    body = "n 1\nmsg:i18n:n\n  en\n    one one {count}\n    other many {count}\nm:i18n:nope\n  en\n    other x {count}\n"
    doc = active(body)
    assert doc["msg"] == "one 1"
    assert doc["m"] == "x 0"
    assert active("n 2.9\nmsg:i18n:n\n  en\n    one one\n    other {count} {count}\n")["msg"] == "2 2"


def test_i18n_selection():
    body = "greet:i18n\n  de Hallo\n  en Hello\nother:i18n\n  de Hallo\nnone:i18n\n"
    doc = active(body)
    assert doc["greet"] == "Hello"
    assert doc["other"] == "Hallo"
    assert doc["none"] is None


@pytest.mark.parametrize(
    "body, expected",
    [
        ("price:geo\n  - US 10\n  - EU 12\n", "10"),
        ("price:geo\n  - EU 12\n  - JP 9\n", "12"),
        ("price:geo\n  - 7\n", 7),
    ],
)
def test_geo_uses_the_default_region(body, expected):
    assert active(body)["price"] == expected


@pytest.mark.parametrize(
    "expression, expected",
    [
        ("2 + 3 * 4", 14),
        ("(2 + 3) * 4", 20),
        ("7 / 2", 3.5),
        ("-7 % 3", -1),
        ("2--3", 5),
        ("''", 0),
        ("price * qty", 30),
        ("price * qty + db.port", 5462),
        ("pricey + 1", "CALC_ERR: KIRV :calc — unexpected character: 'p' in expression"),
        ("1 / 0", "CALC_ERR: KIRV :calc — division by zero"),
        ("(1)(2)", "CALC_ERR: KIRV :calc — unexpected token at position 3"),
        ("name + 1", "CALC_ERR: KIRV :calc — unexpected character: 'n' in expression"),
        ("1e300 * 1", "CALC_ERR: KIRV :calc — unexpected character: 'e' in expression"),
    ],
)
def test_calc(expression, expected):
    doc = active(f"price 10\nqty 3\nname x\ndb\n  port 5432\ntotal:calc {expression}\n")
    assert doc["total"] == expected


def test_calc_substitution_order_and_limits():
    # A top-level number wins over a sibling of the same name.
    doc = active("n 2\no\n  n 5\n  x:calc n * 10\n")
    assert doc["o"]["x"] == 20
    # Names that are not plain words go through the name-by-name path.
    doc = active("max-conn 4\nper-host 2\nx:calc max-conn / per-host\n")
    assert doc["x"] == 2
    # A substituted number can itself be a name: 1 -> a -> ...
    doc = active("a 1\n1 7\nx:calc a + 1\n")
    assert doc["x"] == 14
    long_expression = "1" * 4097
    doc = active(f"x:calc:default:5 {long_expression}\n")
    assert doc["x"] == "CALC_ERR: expression too long (4097 chars, max 4096)"
    big = "9" * 300
    doc = active(f"b {big}.5\nx:calc " + " + ".join(["b"] * 400) + "\n")
    assert doc["x"] == "CALC_ERR: resolved expression too long (max 65536 bytes)"


@pytest.mark.parametrize(
    "value, expected",
    [
        ("{db.host}:{db.port}", "h:5432"),
        ("{missing}", "{missing}"),
        ("{a b}", "{a b}"),
        ("x {db.host", "x {db.host"),
        ("{{db.host}}", "{h}"),
        ("{db}", ""),
        ("{a.b}", "top"),
        ("{sibling}", "{sibling}"),
        ("{tok}", "[SECRET]"),
        ("{ключ}", "юникод"),
        ("{:x}", "{:x}"),
        ("{a-b:x}", "{a-b:x}"),
        # Every "{" of a run shares the one "}" that closes the last of them.
        ("{{{{ключ} {{{a b}", "{{{юникод {{{a b}"),
        ("{" * 100_000 + "db.host}", "{" * 99_999 + "h"),
    ],
)
def test_placeholders(value, expected):
    body = "db\n  host h\n  port 5432\na.b top\na\n  b nested\ntok:secret s3cr3t\nключ юникод\nv " + value + "\n"
    assert active(body)["v"] == expected


def test_placeholders_read_siblings_and_marker_results():
    doc = active("o\n  name web\n  url http://{name}/\nhost:env H\nurl {host}/x\n", {"H": "example"})
    assert doc["o"]["url"] == "http://web/"
    assert doc["url"] == "example/x"
    # Texts inside lists are left as written.
    assert active("l\n  - {a}\na 1\n")["l"] == ["{a}"]


def test_inheritance_and_private_keys():
    body = (
        "_base\n  host h\n  port 1\n"
        "_extra\n  port 2\n  tls true\n"
        "svc:inherit:_base\n  port 9\n"
        "two:inherit:_base:_extra\n"
        "args:inherit _extra\n"
        "scalar:inherit:_base 5\n"
        "ref:ref _base\n"
    )
    doc = active(body)
    assert doc["svc"] == {"host": "h", "port": 9}
    assert doc["two"] == {"host": "h", "port": 2, "tls": True}
    assert doc["args"] == {"port": 2, "tls": True}
    assert doc["scalar"] == {"host": "h", "port": 1}
    assert doc["ref"] is None
    assert not any(key.startswith("_") for key in doc)


def test_secrets_never_show():
    body = "token:secret abc\nn:secret 5\nempty:secret null\ncopy:ref token\nmsg t={token}\n"
    doc = active(body)
    assert doc == {"token": "[SECRET]", "n": "[SECRET]", "empty": "[SECRET]", "copy": "[SECRET]", "msg": "t=[SECRET]"}
    assert "abc" not in kirv_native.parse_active_to_json("!active\n" + body)


def test_inherited_secrets_stay_hidden():
    # The heir has no markers for the keys it copies; the template's count.
    body = "_base\n  pw:secret hunter2\n  user admin\nshared\n  key:secret k1\nsvc:inherit:_base:shared\n"
    doc = active(body)
    assert doc["svc"] == {"pw": "[SECRET]", "user": "admin", "key": "[SECRET]"}
    assert "hunter2" not in kirv_native.parse_active_to_json("!active\n" + body)


@pytest.mark.parametrize(
    "line, expected",
    [
        ("k[min:1, max:10] 0", "CONSTRAINT_ERR: 'k' value 0 is below min 1"),
        ("k[min:1, max:10] 11", "CONSTRAINT_ERR: 'k' value 11 exceeds max 10"),
        ("k[min:1, max:10] 5", 5),
        ("k[min:3] ab", "CONSTRAINT_ERR: 'k' value 2 is below min 3"),
        ("k[required] ''", "CONSTRAINT_ERR: 'k' is required"),
        ("k[required] 0", 0),
        ("k[type:float] 3", 3),
        ("k[type:int] 3.5", "CONSTRAINT_ERR: 'k' expected type 'int'"),
        ("k[enum:red|green] blue", "CONSTRAINT_ERR: 'k' must be one of [red|green]"),
        # Each failure repeats the list, so a long one is cut at 4096 bytes.
        ("k[enum:" + "|".join(["abcd"] * 1000) + "] x",
         "CONSTRAINT_ERR: 'k' " + ("must be one of [" + "|".join(["abcd"] * 1000))[:4096] + "\u2026]"),
        ("k[pattern:^[a-z]+$] abc", "abc"),
        ("k[pattern:^x+$] xy", "CONSTRAINT_ERR: 'k' does not match pattern /^x+$/"),
        ("k[pattern:(] xy", "xy"),
        ("k(int)[min:5] 3", "CONSTRAINT_ERR: 'k' value 3 is below min 5"),
        ("k(float) 2", 2),
        ("k[min:1]:env:default:x V", "x"),
        ("k[min:2]:env:default:x V", "CONSTRAINT_ERR: 'k' value 1 is below min 2"),
    ],
)
def test_constraints_and_types(line, expected):
    assert active(line + "\n")["k"] == expected


def test_required_key_missing_and_type_checks_apply_by_name():
    doc = active("o\n  k[required] 1\np\n  q 1\n")
    assert doc["o"]["k"] == 1
    doc = active("cfg(object) 5\nl\n  - cfg 3\n    x 1\n")
    assert doc["cfg"] == "TYPE_ERR: 'cfg' expected object but got int"
    assert doc["l"] == [{"cfg": "TYPE_ERR: 'cfg' expected object but got int", "x": 1}]


def test_list_item_keys_run_their_own_chains():
    body = "port 1\nservers\n  - name web\n    port:env WEB\n  - name api\n    port:env API\n"
    doc = active(body, {"WEB": "80", "API": "81"})
    assert doc["port"] == 1
    assert doc["servers"] == [{"name": "web", "port": 80}, {"name": "api", "port": 81}]
