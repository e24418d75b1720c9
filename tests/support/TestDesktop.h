#pragma once

#include <QtTest/qtest.h>

#include <memory>

#include "core/Jobs.h"
#include "platform/Clipboard.h"
#include "platform/Desktop.h"

// The desktop this test runs on (or the stand-in it is given) with the job owner
// its clipboard transfers run in, made as main() makes them, after the application
// object. Every job is joined before the desktop goes.
struct TestDesktop {
  Jobs jobs;
  std::unique_ptr<Platform::Desktop> desktop;

  explicit TestDesktop(std::unique_ptr<Platform::Desktop> standIn = nullptr)
      : desktop(standIn ? std::move(standIn) : Platform::Desktop::make(jobs)) {
    Clipboard::useDesktop(desktop.get());
  }
  ~TestDesktop() {
    jobs.shutDown();
    Clipboard::useDesktop(nullptr);
  }
  TestDesktop(const TestDesktop&) = delete;
  TestDesktop& operator=(const TestDesktop&) = delete;
};

// A desktop of the kind this test runs on whose capture runs `program` in place of the
// desktop's capture tool, with the same arguments: a stand-in that writes what a test
// needs, or nothing, or waits. Its jobs are joined before it goes.
struct CaptureStandIn {
  Jobs jobs;
  std::unique_ptr<Platform::Desktop> desktop;

  explicit CaptureStandIn(const QString& program) : desktop(Platform::Desktop::make(jobs, program)) {}
  ~CaptureStandIn() { jobs.shutDown(); }
  CaptureStandIn(const CaptureStandIn&) = delete;
  CaptureStandIn& operator=(const CaptureStandIn&) = delete;
  Platform::Capture& capture() { return desktop->capture(); }
};

// The desktop of a test that makes one in main() (BREVIO_DESKTOP_TEST_MAIN), for its helpers.
inline TestDesktop* theDesktop = nullptr;
inline Platform::Capture& desktopCapture() { return theDesktop->desktop->capture(); }

// QTEST_MAIN, with the desktop made after the application object.
#define BREVIO_DESKTOP_TEST_MAIN(TestObject) \
  QTEST_MAIN_WRAPPER(TestObject, QTEST_MAIN_SETUP() TestDesktop testDesktop; theDesktop = &testDesktop;)
