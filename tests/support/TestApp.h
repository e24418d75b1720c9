#pragma once

#include "TestDesktop.h"
#include "model/ModelManager.h"
#include "state/AppState.h"
#include "summarize/LlamaEngine.h"

// The application's object graph as main() builds it, for a test: the desktop (the
// one this test runs on, or a stand-in), the model manager, the engine and the state
// object. Every job is joined before any object goes.
struct TestApp : TestDesktop {
  ModelManager models;
  LlamaEngine engine;
  AppState state;

  explicit TestApp(std::unique_ptr<Platform::Desktop> standIn = nullptr)
      : TestDesktop(std::move(standIn)), models(ModelManager::defaultURL()), state(*desktop, models, engine, jobs) {}
  ~TestApp() { jobs.shutDown(); }
};

// The graph of a test that makes one in main() (BREVIO_TEST_MAIN), for its helpers.
inline TestApp* theApp = nullptr;

// QTEST_MAIN, with the application's objects made after the application object.
#define BREVIO_TEST_MAIN(TestObject) \
  QTEST_MAIN_WRAPPER(TestObject, QTEST_MAIN_SETUP() TestApp testApp; theApp = &testApp; theDesktop = &testApp;)

// Another state object on a test's graph, as a test's own.
struct TestState : AppState {
  explicit TestState(TestApp& app) : AppState(*app.desktop, app.models, app.engine, app.jobs) {}
};
