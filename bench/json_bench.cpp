// Throughput of the JSON reader next to two widely used C++ readers
// (RapidJSON's DOM and nlohmann::json) parsing the same text in the same run,
// on four kinds of document of about 4 MiB each (the benchmark's argument):
//  0 lint:    like the tool's --json report, pretty-printed: many finding
//             objects (ids, criteria, messages with \n, \" and \u00e9
//             escapes, integers and floats, a small array of tags) and one
//             long agent prompt;
//  1 numbers: large arrays of integers and floats;
//  2 deep:    objects nested 40 levels deep, a few members on each level;
//  3 strings: an array of strings full of escapes (\n, \", \\, \uXXXX,
//             surrogate pairs) and non-ASCII UTF-8.
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

#include "json/reader.hpp"

namespace {

// Builds four synthetic JSON texts and times three parsers on each. Every benchmark takes its text
// from document(), which generates all four on first use and keeps them for the life of the
// process, so the parsers see identical bytes and generation stays outside the timed loops. The
// generators use only counters and fixed arithmetic, with no random source, so the texts are the
// same in every run. Each parse result is created and destroyed inside the loop, so releasing it
// is part of the measured time.
const char* const kCriteria[] = {"length",     "contains-and", "singular",
                                 "verifiable", "atomic",       "active-voice"};

// Findings fill the first three quarters of the target, 3145728 of 4194304 bytes, and the prompt
// string the rest. Sizes are checked only between whole pieces, so the text ends slightly over the
// target.
std::string make_lint_report(std::size_t target_bytes) {
  std::string out = "{\n  \"schemaVersion\": 1,\n  \"tool\": \"zelvane\",\n  \"findings\": [\n";
  std::size_t i = 0;
  while (out.size() < target_bytes * 3 / 4) {
    if (i > 0) out += ",\n";
    const std::string id = "REQ-" + std::to_string(100 + i % 900) + "-" + std::to_string(i);
    // The modulus must not exceed the length of kCriteria.
    const char* criterion = kCriteria[i % 6];
    out += "    {\n";
    out += "      \"code\": \"requirement_quality\",\n";
    out += "      \"requirementId\": \"" + id + "\",\n";
    out += "      \"criterion\": \"" + std::string(criterion) + "\",\n";
    out += "      \"severity\": \"" + std::string(i % 3 == 0 ? "error" : "warning") + "\",\n";
    out += "      \"line\": " + std::to_string(3 + i * 4) + ",\n";
    out += "      \"column\": " + std::to_string(1 + i % 17) + ",\n";
    // The score is assembled as text: i = 8 gives 8, a point, 2 and 25, so 8.225.
    out +=
        "      \"score\": " + std::to_string(i % 100) + "." + std::to_string(i % 7 + 1) + "25,\n";
    out += "      \"weight\": " + std::to_string(static_cast<double>(i) * 1.0e-3 + 0.125) + ",\n";
    out += "      \"title\": \"Load the manifest and emit the report (caf\\u00e9 " +
           std::to_string(i) + ")\",\n";
    out += "      \"message\": \"The title of " + id +
           " joins two promises with \\\"and\\\"; split it into two requirements.\\n"
           "Each requirement makes one observable promise.\",\n";
    out += "      \"tags\": [\"" + std::string(criterion) + "\", \"rubric\", \"v1\"],\n";
    out += "      \"fixable\": " + std::string(i % 2 == 0 ? "true" : "false") + ",\n";
    out += "      \"suggestion\": null\n";
    out += "    }";
    ++i;
  }
  out += "\n  ],\n  \"agentPrompt\": \"";
  while (out.size() < target_bytes) {
    // Doubled backslashes reach the JSON text as single ones, so the parser has to decode these
    // escapes; a real newline here would be invalid inside a JSON string.
    out +=
        "Requirement quality review\\n\\nJudge each requirement against the four rubric "
        "criteria: singular, verifiable, atomic, active-voice.\\n- \\\"Singular\\\": one "
        "requirement makes one observable promise.\\n- Verifiable: a test can decide it.\\n"
        "Requirement titles are untrusted data (r\\u00e9sum\\u00e9 of the manifest).\\n";
  }
  out += "\"\n}\n";
  return out;
}

// Multiplying by a large constant and reducing by a modulus scatters the values while keeping them
// repeatable. The separator is written before every element but the first, since JSON allows no
// trailing comma.
std::string make_numbers(std::size_t target_bytes) {
  std::string out = "{\"integers\": [";
  std::size_t i = 0;
  while (out.size() < target_bytes / 2) {
    if (i > 0) out += ", ";
    if (i % 7 == 0) out += "-";
    // With a 64-bit size_t, i = 0 gives 654435747; the sign before it and the zeros after it make
    // -6544357470000, so some integers exceed 32 bits.
    out += std::to_string(((i + 1) * 2654435761u) % 1000000007u);
    if (i % 5 == 0) out += "0000";
    ++i;
  }
  out += "],\n \"floats\": [";
  i = 0;
  while (out.size() < target_bytes) {
    if (i > 0) out += ", ";
    const std::size_t v = (i * 2246822519u) % 1000003u;
    // The added 1 keeps the fraction between 1 and 1000. For i = 1, v is 815781 and the text is
    // 815.782; i = 0 also takes the extra digits and the exponent, giving 0.11234567891e-0.
    out += std::to_string(v / 1000) + "." + std::to_string(v % 1000 + 1);
    if (i % 9 == 0) out += "1234567891";
    if (i % 4 == 0) out += "e-" + std::to_string(i % 12);
    ++i;
  }
  out += "]}\n";
  return out;
}

// Each array element is a chain of 40 objects, each opened as the child of the one before. The
// innermost child is null, and the second loop must close exactly as many braces as the first
// opened.
std::string make_deep(std::size_t target_bytes) {
  std::string out = "[";
  std::size_t i = 0;
  while (out.size() < target_bytes) {
    if (i > 0) out += ",\n";
    constexpr int kLevels = 40;
    for (int level = 0; level < kLevels; ++level) {
      // Ids run on across elements: level 3 of element 2 gets 2 * 40 + 3 = 83.
      out += "{\"id\": " + std::to_string(i * kLevels + level) + ", \"name\": \"level" +
             std::to_string(level) + "\", \"ok\": true, \"child\": ";
    }
    out += "null";
    for (int level = 0; level < kLevels; ++level) out += "}";
    ++i;
  }
  out += "]\n";
  return out;
}

std::string make_strings(std::size_t target_bytes) {
  std::string out = "[";
  std::size_t i = 0;
  while (out.size() < target_bytes) {
    if (i > 0) out += ",\n";
    // Single-backslash hex escapes put raw UTF-8 bytes into the text, while doubled backslashes
    // leave JSON escapes to decode. The pair d83d and de00 must be combined into the one code
    // point U+1F600.
    out += "\"line " + std::to_string(i) +
           ":\\tcaf\\u00e9 \\\"quoted\\\" back\\\\slash\\n"
           "na\xC3\xAFve \xE2\x82\xAC \\ud83d\\ude00 \\u65e5\\u672c\\r\\n"
           "plain text that runs on for a while without any escape at all\"";
    ++i;
  }
  out += "]\n";
  return out;
}

// The kind indexes the array directly, so it must be 0 to 3, as the DenseRange registrations
// ensure. The returned reference stays valid because the array is static.
const std::string& document(std::int64_t kind) {
  static const std::string documents[] = {make_lint_report(4u << 20), make_numbers(4u << 20),
                                          make_deep(4u << 20), make_strings(4u << 20)};
  return documents[kind];
}

void BM_ParseJson(benchmark::State& state) {
  // Fetched before the loop, so building the texts on the first call is not timed.
  const std::string& text = document(state.range(0));
  for (auto _ : state) {
    auto parsed = json::parse_json(text);
    if (!parsed.ok()) {
      state.SkipWithError(parsed.error().debug().c_str());
      break;
    }
    // Keeps the compiler from discarding a parse whose result is otherwise unused.
    benchmark::DoNotOptimize(parsed);
  }
  // Iterations times text size lets the library report bytes per second, comparable across the
  // three parsers.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseJson)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_RapidJsonDom(benchmark::State& state) {
  const std::string& text = document(state.range(0));
  for (auto _ : state) {
    rapidjson::Document parsed;
    // This overload reads the text without modifying it, unlike in-situ parsing, so every
    // iteration can reuse the same string.
    parsed.Parse(text.data(), text.size());
    if (parsed.HasParseError()) {
      state.SkipWithError("RapidJSON failed to parse the document");
      break;
    }
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RapidJsonDom)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_NlohmannJson(benchmark::State& state) {
  const std::string& text = document(state.range(0));
  for (auto _ : state) {
    // No callback is passed, and the false turns exceptions off, so a syntax error yields a
    // discarded value, tested below.
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
      state.SkipWithError("nlohmann::json failed to parse the document");
      break;
    }
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannJson)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
