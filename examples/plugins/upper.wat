;; A plug-in providing the marker "upper": the key's value text in capital
;; letters (ASCII letters only; escapes pass through untouched).
;;
;; The host calls kirv_alloc(n), writes n bytes of input there and calls
;; kirv_apply(pointer, n). The input is
;;   {"args":[...],"marker":"upper","value":"<the value as text>"}
;; and "value" is always its last member. The answer is JSON too,
;; {"value": <any JSON>} or {"error":"<text>"}, and kirv_markers and
;; kirv_apply return where it lies: pointer << 32 | length.
(module
  ;; One page to start with: every call finds memory as instantiated, and a
  ;; small memory is quicker to set up or put back. kirv_alloc grows it when needed.
  (memory (export "memory") 1)
  (data (i32.const 0) "[\"upper\"]")
  (data (i32.const 16) "\"value\":\"")
  (data (i32.const 32) "{\"value\":\"")

  (func (export "kirv_markers") (result i64) (i64.const 9))

  ;; The input goes at 1024 and the answer right after it; the answer is
  ;; at most two bytes longer than the input.
  (func (export "kirv_alloc") (param $n i32) (result i32)
    (local $pages i32)
    ;; pages = ceil((1024 + 2n + 16) / 65536)
    (local.set $pages
      (i32.shr_u (i32.add (i32.shl (local.get $n) (i32.const 1)) (i32.const 66575)) (i32.const 16)))
    (if (i32.gt_u (local.get $pages) (memory.size))
      (then (drop (memory.grow (i32.sub (local.get $pages) (memory.size))))))
    (i32.const 1024))

  (func (export "kirv_apply") (param $ptr i32) (param $len i32) (result i64)
    (local $i i32) (local $end i32) (local $output i32) (local $out i32) (local $c i32) (local $escaped i32)
    (local.set $end (i32.add (local.get $ptr) (local.get $len)))
    (local.set $output (local.get $end))
    ;; Find the value member: inside JSON strings every quote is escaped,
    ;; so its unescaped opening text occurs only once.
    (local.set $i (local.get $ptr))
    (block $found
      (loop $scan
        (br_if $found
          (i32.and (i64.eq (i64.load (local.get $i)) (i64.load (i32.const 16)))
                   (i32.eq (i32.load8_u offset=8 (local.get $i)) (i32.const 34))))
        (local.set $i (i32.add (local.get $i) (i32.const 1)))
        (br_if $scan (i32.lt_u (local.get $i) (local.get $end)))
        (unreachable)))
    (local.set $i (i32.add (local.get $i) (i32.const 9)))
    (memory.copy (local.get $output) (i32.const 32) (i32.const 10))
    (local.set $out (i32.add (local.get $output) (i32.const 10)))
    ;; Copy the rest up to the input's closing brace, capitalising.
    (block $done
      (loop $copy
        (br_if $done (i32.ge_u (local.get $i) (i32.sub (local.get $end) (i32.const 1))))
        (local.set $c (i32.load8_u (local.get $i)))
        (if (i32.and (i32.eqz (local.get $escaped))
                     (i32.lt_u (i32.sub (local.get $c) (i32.const 97)) (i32.const 26)))
          (then (local.set $c (i32.sub (local.get $c) (i32.const 32)))))
        (local.set $escaped (i32.and (i32.eqz (local.get $escaped)) (i32.eq (local.get $c) (i32.const 92))))
        (i32.store8 (local.get $out) (local.get $c))
        (local.set $out (i32.add (local.get $out) (i32.const 1)))
        (local.set $i (i32.add (local.get $i) (i32.const 1)))
        (br $copy)))
    (i32.store8 (local.get $out) (i32.const 125))
    (local.set $out (i32.add (local.get $out) (i32.const 1)))
    (i64.or (i64.shl (i64.extend_i32_u (local.get $output)) (i64.const 32))
            (i64.extend_i32_u (i32.sub (local.get $out) (local.get $output))))))
