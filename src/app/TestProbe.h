#pragma once

#include <QByteArray>

class AppDelegate;
class LlamaEngine;

// What the running application shows, as one line of JSON, for the end-to-end
// tests: the state's fields, the model's state, the popover window and the
// visible views and texts in it. Read-only.
namespace TestProbe {

// Set in the environment of a test run to enable the query.
constexpr const char* variable = "BREVIO_TEST_PROBE";

QByteArray snapshot(const AppDelegate& delegate, LlamaEngine& engine);

}  // namespace TestProbe
