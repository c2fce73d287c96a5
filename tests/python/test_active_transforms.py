"""Transform markers, random choice, one-time values and rate limiting."""

import json
import re
import threading
import uuid

import pytest

import kirv_native


def active(body, **kwargs):
    return kirv_native.parse_active("!active\n" + body, env={}, **kwargs)


@pytest.mark.parametrize(
    "body, expected",
    [
        ("x:split a, b, ,c\n", ["a", "b", "c"]),
        ("x:split:pipe 1|2|x\n", [1, 2, "x"]),
        ("x:split:comma a,b\n", ["a,b"]),
        ("x:split: ab\n", ["a", "b"]),
        ("x:split:space 'q' 2.5 +3\n", ["q", 2.5, 3]),
        ("x:split:: é€\n", ["é", "€"]),
        ("x:join:space\n  - 1\n  - true\n  - null\n", "1 true null"),
        ("x:join\n  - a\n  - b\n", "a,b"),
        # An argument names a step: split's delimiter here is "join".
        ("x:split:join a, b\n", "a, b"),
        ("x:unique\n  - 1\n  - 1\n  - '1'\n  - 2\n", [1, 2]),
        ("x:unique:split a,a\n", ["a", "a"]),
        ("x:sort\n  - 10\n  - 9\n  - 2.5\n", [2.5, 9, 10]),
        ("x:sort\n  - 10\n  - '9'\n", [10, "9"]),
        ("x:sort:desc\n  - 1\n  - 3\n  - 2\n", [3, 2, 1]),
        ("x:split:sort c,a,b\n", ["c,a,b"]),
        ("x:sort:split b,a\n", ["a", "b"]),
        ("x:sum\n  - 1.5\n  - abc\n  - 2\n", 3.5),
        ("x:sum\n  - 1\n  - 2\n", 3),
        ("x:sum\n  - 0.5\n  - 0.5\n", 1.0),
        ("x:replace:foo:bar foofoo\n", "barbar"),
        ("x:replace:foo afoob\n", "ab"),
        ("x:replace a\n", "a"),
        ("x:clamp:0:10 15\n", 10),
        ("x:clamp:0:10 -2.5\n", 0),
        ("x:clamp:0:10 a\n", "a"),
        ("x:clamp:10:0 5\n", "CONSTRAINT_ERR: clamp min (10) > max (0)"),
        ("x:clamp:0.5:x 5\n", 5),
        ("x:round:2 3.14159\n", 3.14),
        ("x:round 2.5\n", 3),
        ("x:round -2.5\n", -3),
        ("x:round:400 1.5\n", 1.5),
        ("x:round:4294967295 1.5\n", 1.5),
        ("x:round 1e300\n", "1e300"),
        ("x:format:%05d 42\n", "00042"),
        ("x:format:%5d 42\n", "   42"),
        ("x:format:%04d -5\n", "00-5"),
        ("x:format:%.2f 3.14159\n", "3.14"),
        ("x:format:%e 1234.5\n", "1.2345e+3"),
        ("x:format 42\n", "42"),
        ("x:format:%d 2.5\n", "2.5"),
        ("x:format:%.1e 42\n", "4.2e1"),
        ("x:format:%099999d 1\n", "0" * 4095 + "1"),
        ("x:format:%s true\n", "true"),
        ("x:version:>=:1.2.0 1.10\n", True),
        ("x:version:<:2 1.9.9\n", True),
        ("x:version:~:1 1\n", False),
        ("x:version 1\n", True),
        ("x:version:<:1.9 1.10\n", False),
        ("x:version:==:7 7\n", True),
    ],
)
def test_transforms(body, expected):
    assert active(body)["x"] == expected


def test_prompt_block():
    doc = active("ctx:prompt:Memory\n  name Ann\n  tags\n    - a\nempty:prompt\n")
    assert doc["ctx"] == "Memory (KIRV):\n```kirv\nname Ann\ntags\n  - a\n```"
    assert doc["empty"] == "empty (KIRV):\n```kirv\n```"


def test_random_choices_come_from_the_list():
    seen = set()
    for _ in range(200):
        doc = active("color:random\n  - red\n  - green\n  - blue\nnone:random:secret:format\n")
        seen.add(doc["color"])
        assert doc["none"] is None
    assert seen == {"red", "green", "blue"}


def test_weighted_random_never_picks_a_zero_weight():
    for _ in range(300):
        pick = active("pick:random 0 100 0\n  - never\n  - always\n  - nope\n")["pick"]
        assert pick == "always"


@pytest.fixture
def base(tmp_path):
    return tmp_path


def lock_lines(base):
    return (base / ".kirv.lock").read_text().splitlines()


def test_once_values_persist_in_the_lock_file(base):
    body = "id:once\nn:once:random\nt:once:timestamp\n"
    first = active(body, base_path=str(base))
    assert re.fullmatch(r"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}", first["id"])
    assert first["id"][11:14] == first["id"][16:19]
    assert uuid.UUID(first["id"]).version == 4
    assert re.fullmatch(r"\d{1,10}", first["n"])
    assert int(first["t"]) > 1_700_000_000
    assert active(body, base_path=str(base)) == first
    assert sorted(lock_lines(base)) == sorted(f"{k} {v}" for k, v in first.items())


def test_once_reuses_and_rewrites_entries(base):
    lock = base / ".kirv.lock"
    # Any white space, Unicode's included, separates a key from its value.
    contents = "# keep me\r\nid abc\nidx other\nnb \u00a0\u3000v\n".encode()
    lock.write_bytes(contents)
    assert active("id:once\nnb:once\n", base_path=str(base)) == {"id": "abc", "nb": "v"}
    assert lock.read_bytes() == contents
    lock.write_text("# keep me\nidx other\n")
    generated = active("id:once\n", base_path=str(base))["id"]
    assert lock_lines(base) == ["# keep me", "idx other", f"id {generated}"]


def test_once_with_an_unwritable_base_still_gives_a_value(base):
    missing = base / "missing"
    assert len(active("id:once\n", base_path=str(missing))["id"]) == 36


def test_spam_limits_calls_per_window():
    body = "target 7\napi:spam:2:60 target\n"
    results = [active(body.replace("api", "api_limit_test"))["api_limit_test"] for _ in range(3)]
    assert results == [7, 7, "SPAM_ERR: 'target' exceeded 2 calls per 60s"]
    assert active("api:spam x\n")["api"] == "SPAM_ERR: invalid limit, use :spam:MAX[:WINDOW_SEC]"
    assert active("api:spam:0 x\n")["api"] == "SPAM_ERR: invalid limit, use :spam:MAX[:WINDOW_SEC]"
    per_zero = [active("api_zero:spam:1:0 v\n")["api_zero"] for _ in range(2)]
    assert per_zero == ["v", "SPAM_ERR: 'v' exceeded 1 calls per 0s"]
    # A different value is a different bucket.
    assert active("api_zero:spam:1:0 w\n")["api_zero"] == "w"


def test_secrets_never_reach_any_output(base):
    body = "token:secret:once\nn:secret:calc 6 * 7\nplain:secret:format:%05d 42\nmsg t={token}\nlist:secret:split a,b\n"
    doc = active(body, base_path=str(base))
    generated = lock_lines(base)[0].split(" ", 1)[1]
    assert doc["token"] == doc["n"] == doc["plain"] == doc["list"] == "[SECRET]"
    assert doc["msg"] == "t=[SECRET]"
    outputs = [
        json.dumps(doc),
        kirv_native.parse_active_to_json("!active\n" + body, env={}, base_path=str(base)),
        kirv_native.stringify(doc),
    ]
    for output in outputs:
        assert generated not in output and "00042" not in output and "42" not in output


def test_spam_and_once_from_many_threads(base):
    errors = []
    outcomes = []
    lock = threading.Lock()

    def work(index):
        try:
            for _ in range(20):
                doc = active(f"id{index % 4}:once\nhits:spam:50:3600 shared_bucket_threads\n", base_path=str(base))
                with lock:
                    outcomes.append(doc["hits"])
        except Exception as error:  # pragma: no cover - reported below
            errors.append(error)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not errors
    # Exactly the limit got through, however the threads interleaved.
    assert outcomes.count("shared_bucket_threads") == 50
    assert len(outcomes) == 160
    # Every lock entry is whole and on its own line.
    entries = lock_lines(base)
    assert all(re.fullmatch(r"id[0-3] [0-9a-f-]{36}", line) for line in entries)
    assert len({line.split()[0] for line in entries}) == len(entries)
    assert not list(base.glob(".kirv.lock.tmp*"))
