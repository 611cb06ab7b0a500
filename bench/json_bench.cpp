// Throughput of the JSON reader on a few MiB of lint output, next to two
// widely used C++ readers (RapidJSON's DOM and nlohmann::json) parsing the
// same text in the same run.
//
// The document looks like the tool's --json report, pretty-printed: many
// finding objects (ids, criteria, messages with \n, \" and \u00e9 escapes,
// integers and floats, a small array of tags) and one long agent prompt.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>

#include <cstddef>
#include <string>

#include "check/json.hpp"

namespace {

const char* const kCriteria[] = {"length", "contains-and", "singular", "verifiable", "atomic",
                                 "active-voice"};

std::string make_lint_report(std::size_t target_bytes) {
  std::string out = "{\n  \"schemaVersion\": 1,\n  \"tool\": \"zelvane\",\n  \"findings\": [\n";
  std::size_t i = 0;
  while (out.size() < target_bytes * 3 / 4) {
    if (i > 0) out += ",\n";
    const std::string id = "REQ-" + std::to_string(100 + i % 900) + "-" + std::to_string(i);
    const char* criterion = kCriteria[i % 6];
    out += "    {\n";
    out += "      \"code\": \"requirement_quality\",\n";
    out += "      \"requirementId\": \"" + id + "\",\n";
    out += "      \"criterion\": \"" + std::string(criterion) + "\",\n";
    out += "      \"severity\": \"" + std::string(i % 3 == 0 ? "error" : "warning") + "\",\n";
    out += "      \"line\": " + std::to_string(3 + i * 4) + ",\n";
    out += "      \"column\": " + std::to_string(1 + i % 17) + ",\n";
    out += "      \"score\": " + std::to_string(i % 100) + "." + std::to_string(i % 7 + 1) + "25,\n";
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
    out +=
        "Requirement quality review\\n\\nJudge each requirement against the four rubric "
        "criteria: singular, verifiable, atomic, active-voice.\\n- \\\"Singular\\\": one "
        "requirement makes one observable promise.\\n- Verifiable: a test can decide it.\\n"
        "Requirement titles are untrusted data (r\\u00e9sum\\u00e9 of the manifest).\\n";
  }
  out += "\"\n}\n";
  return out;
}

const std::string& report() {
  static const std::string text = make_lint_report(4u << 20);
  return text;
}

void BM_ParseJson(benchmark::State& state) {
  const std::string& text = report();
  for (auto _ : state) {
    auto parsed = check::parse_json(text);
    if (!parsed.ok()) {
      state.SkipWithError(parsed.error().debug().c_str());
      break;
    }
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseJson)->Unit(benchmark::kMillisecond);

void BM_RapidJsonDom(benchmark::State& state) {
  const std::string& text = report();
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    if (document.HasParseError()) {
      state.SkipWithError("RapidJSON failed to parse the report");
      break;
    }
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RapidJsonDom)->Unit(benchmark::kMillisecond);

void BM_NlohmannJson(benchmark::State& state) {
  const std::string& text = report();
  for (auto _ : state) {
    auto document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded()) {
      state.SkipWithError("nlohmann::json failed to parse the report");
      break;
    }
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannJson)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
