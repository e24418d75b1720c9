#include "state/AppState.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <cmath>
#include <utility>

#include "core/AppError.h"
#include "core/Text.h"
#include "model/ModelManager.h"
#include "platform/Desktop.h"
#include "summarize/LlamaEngine.h"

void AppState::setDevice(const QString& value) {
  if (device_ == value) return;
  device_ = value;
  Q_EMIT deviceChanged();
}

QString AppState::deviceText() const {
  if (device_.isEmpty()) return QStringLiteral("The model runs on this computer.");
  return QStringLiteral("The model runs on this computer, on %1.").arg(device_);
}

AppState::AppState(Platform::Desktop& desktop, ModelManager& models, LlamaEngine& engine, Jobs& jobs, QObject* parent)
    : QObject(parent), desktop_(desktop), models_(models), engine_(engine), jobs_(jobs), grabber_(desktop) {
  // The engine tells from its loading thread; a state object gone by then hears nothing.
  const QPointer<AppState> self(this);
  engine_.setDeviceListener([self](const QString& device) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, device] {
          if (self) self->setDevice(device);
        },
        Qt::QueuedConnection);
  });
}

AppState::~AppState() {
  engine_.setDeviceListener({});
  if (token_) token_->cancel();
  cancelSourceRead();
}

void AppState::cancelSourceRead() {
  if (readToken_) readToken_->cancel();
  readToken_.reset();
}

QString AppState::tabName(Tab tab) {
  switch (tab) {
    case Tab::clipboard:
      return QStringLiteral("Clipboard");
    case Tab::document:
      return QStringLiteral("Document");
    case Tab::web:
      return QStringLiteral("Web");
    case Tab::capture:
      return QStringLiteral("Capture");
  }
  return {};
}

// Setters notify only on a real change, so bindings do not re-run needlessly.
#define BREVIO_SETTER(Name, field, Type, signal) \
  void AppState::Name(Type value) {              \
    if (field == value) return;                  \
    field = value;                               \
    Q_EMIT signal();                             \
  }
BREVIO_SETTER(setSourceLabel, sourceLabel_, const QString&, sourceLabelChanged)
BREVIO_SETTER(setMode, mode_, Brevio::SummaryMode, modeChanged)
BREVIO_SETTER(setLength, length_, double, lengthChanged)
BREVIO_SETTER(setSchemeNote, schemeNote_, const QString&, schemeNoteChanged)
BREVIO_SETTER(setOutputShortened, outputShortened_, bool, outputShortenedChanged)
BREVIO_SETTER(setNotice, notice_, const QString&, noticeChanged)
BREVIO_SETTER(setIsWorking, isWorking_, bool, isWorkingChanged)
BREVIO_SETTER(setStatus, status_, const QString&, statusChanged)
BREVIO_SETTER(setCoverage, coverage_, const QString&, coverageChanged)
#undef BREVIO_SETTER

void AppState::setUrlString(const QString& value) {
  if (urlString_ == value) return;
  urlString_ = value;
  // What was said of the last address is not said of another.
  setSchemeNote(QString());
  Q_EMIT urlStringChanged();
}

// An error is about what the user had in front of them: another source text or
// another tab leaves it behind.
// Each tab keeps its own source: Summarize acts on what the shown tab holds, and
// a tab with nothing in it has nothing to summarize.
void AppState::setTab(Tab value) {
  if (tab_ == value) return;
  tabSources_[size_t(tab_)] = {sourceText_, sourceLabel_};
  tab_ = value;
  const TabSource next = std::exchange(tabSources_[size_t(value)], {});
  setSourceText(next.text);
  setSourceLabel(next.label);
  Q_EMIT tabChanged();
  setNotice(QString());
  setErrorMessage(QString());
}

// A summary emptied (a new request, Clear) takes its shortened mark along.
void AppState::setOutput(const QString& value) {
  if (output_ == value) return;
  output_ = value;
  if (output_.isEmpty()) setOutputShortened(false);
  Q_EMIT outputChanged();
}

void AppState::setSourceText(const QString& value) {
  if (sourceText_ == value) return;
  sourceText_ = value;
  setNotice(QString());
  // Notes of another text are of no use again: their memory goes with it.
  notes_->clear();
  setCoverage(QString());
  Q_EMIT sourceTextChanged();
  setErrorMessage(QString());
}

void AppState::setErrorMessage(const QString& value) {
  if (errorMessage_.isNull() == value.isNull() && errorMessage_ == value) return;
  errorMessage_ = value;
  Q_EMIT errorMessageChanged();
}

void AppState::setToast(const QString& value) {
  if (toast_.isNull() == value.isNull() && toast_ == value) return;
  toast_ = value;
  Q_EMIT toastChanged();
}

void AppState::setHotKey(HotKeyStatus status, const QString& text) {
  if (hotKeyStatus_ == status && hotKeyText_ == text) return;
  hotKeyStatus_ = status;
  hotKeyText_ = text;
  Q_EMIT hotKeyChanged();
}

Brevio::SummaryLength AppState::lengthValue(double slider) {
  const double rounded = std::round(slider);  // halves away from zero
  if (rounded == 0.0) return Brevio::SummaryLength::brief;
  if (rounded == 2.0) return Brevio::SummaryLength::detailed;
  return Brevio::SummaryLength::balanced;
}

Brevio::SummaryLength AppState::lengthValue() const { return lengthValue(length_); }

int AppState::wordCount(const QString& text) {
  const auto bounds = Text::boundaries(text);
  int words = 0;
  bool inWord = false;
  for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
    const QChar first = text.at(bounds[i]);
    char32_t c = first.unicode();
    if (first.isHighSurrogate() && bounds[i] + 1 < text.size())
      c = QChar::surrogateToUcs4(first, text.at(bounds[i] + 1));
    const bool space = Text::isWhitespace(c);
    if (!space && !inWord) ++words;
    inWord = !space;
  }
  return words;
}

int AppState::wordCount() const { return wordCount(sourceText_); }

bool AppState::summarize() {
  const QString text = Text::trimmed(sourceText_);
  if (text.isEmpty()) {
    setErrorMessage(QStringLiteral("Nothing to summarize yet."));
    return false;
  }
  if (models_.kind() != ModelManager::Kind::ready) {
    setErrorMessage(QStringLiteral("The language model is still downloading."));
    return false;
  }
  if (token_) token_->cancel();
  const auto token = std::make_shared<CancelToken>();
  token_ = token;

  setErrorMessage(QString());
  setNotice(QString());
  setOutput(QString(u""_qs));
  setIsWorking(true);
  setStatus(QStringLiteral("Loading model…"));

  const Brevio::SummaryMode mode = mode_;
  const Brevio::SummaryLength length = lengthValue();
  LlamaEngine& engine = engine_;
  const Brevio::Generate generate =
      generate_ ? generate_
                : Brevio::Generate([&engine](const QString& path, const QString& system, const QString& user,
                                             int maxTokens, const CancelTokenPtr& t, const Brevio::Update& onUpdate,
                                             const Brevio::Progress& onPrompt) {
                    return engine.generate(path, system, user, maxTokens, t, onUpdate, onPrompt);
                  });
  const std::shared_ptr<NoteCache> notes = notes_;
  const auto covered = Brevio::coverage(Brevio::normalize(text));
  setCoverage(covered ? Brevio::coverageText(*covered) : QString());

  // Each callback value becomes its own main-thread task that checks the token
  // just before writing, so nothing of a superseded request reaches the fields.
  // Posted to the application object, not to this one, so a state object
  // destroyed meanwhile is never touched from the worker.
  const QPointer<AppState> self(this);
  auto post = [self, token](std::function<void(AppState&)> write) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, token, write = std::move(write)] {
          if (self && !token->isCancelled()) write(*self);
        },
        Qt::QueuedConnection);
  };
  summaryRunning_ = true;
  auto finish = [](AppState& state) {
    state.summaryRunning_ = false;
    state.setIsWorking(false);
    state.setStatus(QString(u""_qs));
  };

  jobs_.start(token, [=] {
    const Brevio::Update status = [=](const QString& s) { post([s](AppState& state) { state.setStatus(s); }); };
    const Brevio::Update output = [=](const QString& o) { post([o](AppState& state) { state.setOutput(o); }); };
    try {
      const QString result = Brevio::run(text, mode, length, token, status, output, generate, notes.get());
      post([result, finish](AppState& state) {
        state.setOutput(result);
        finish(state);
      });
    } catch (const ModelLoadError& error) {
      // The file in place is no model: the setup view offers to download it again.
      const QString message = error.message;
      post([message, finish](AppState& state) {
        state.setErrorMessage(message);
        finish(state);
        state.models().modelFailedToLoad();
      });
    } catch (const AppError& error) {
      const QString message = error.message;
      post([message, finish](AppState& state) {
        state.setErrorMessage(message);
        finish(state);
      });
    } catch (const std::exception& error) {
      const QString message = QString::fromLocal8Bit(error.what());
      post([message, finish](AppState& state) {
        state.setErrorMessage(message);
        finish(state);
      });
    }
  });
  return true;
}

void AppState::stop() {
  // Stopping is no failure: the window says so, and a summary cut short is marked.
  const bool summarizing = isWorking_ && summaryRunning_;
  const bool wasWorking = isWorking_;
  if (token_) token_->cancel();
  summaryRunning_ = false;
  cancelSourceRead();
  if (summarizing && !output_.isEmpty())
    setOutputShortened(true);
  else if (wasWorking)
    setNotice(QStringLiteral("Stopped."));
  setIsWorking(false);
  setStatus(QString(u""_qs));
}

void AppState::setSource(const QString& text, const QString& label) {
  const QString cleaned = Brevio::normalize(text);
  if (cleaned.isEmpty()) {
    setErrorMessage(QStringLiteral("No text found in ") + label + u'.');
    setIsWorking(false);
    setStatus(QString(u""_qs));
    return;
  }
  setSourceText(cleaned);
  setSourceLabel(label);
  // A source action set isWorking and its status before handing the text over;
  // when no request starts (the model is not ready yet) nothing else would
  // ever reset them, and the window would stay busy for good.
  if (!summarize()) {
    setIsWorking(false);
    setStatus(QString(u""_qs));
  }
}

void AppState::flash(const QString& message) { flash(message, false); }

void AppState::flash(const QString& message, bool namesNote) {
  toastNamesNote_ = namesNote;
  setToast(QString());  // the same words again still count as a new confirmation
  setToast(message);
  // One with a button to press stays long enough to reach it.
  QTimer::singleShot(namesNote ? 8000 : 1800, this, [this, message] {
    if (!toast_.isNull() && toast_ == message) setToast(QString());
  });
}

void AppState::beginSourceAction(const QString& statusText) {
  cancelSourceRead();  // a new request supersedes a read still running
  setErrorMessage(QString());
  setNotice(QString());
  setIsWorking(true);
  setStatus(statusText);
}

void AppState::sourceRead(Tab tab, const QString& text, const QString& label) {
  if (tab == tab_) return setSource(text, label);
  // The user went to another tab meanwhile: the text waits in the tab it was read for.
  if (const QString cleaned = Brevio::normalize(text); !cleaned.isEmpty()) tabSources_[size_t(tab)] = {cleaned, label};
  endSourceActionQuietly();
}

void AppState::endSourceActionQuietly() {
  setIsWorking(false);
  setStatus(QString(u""_qs));
}

void AppState::failSourceAction(const QString& message) {
  setErrorMessage(message);
  setIsWorking(false);
  setStatus(QString(u""_qs));
}

void AppState::prepareModel() {
  // A test's own engine call needs nothing of the shared engine.
  if (generate_ || models_.kind() != ModelManager::Kind::ready) return;
  engine_.preload(Brevio::modelPath());
}

void AppState::readSource(const QString& statusText, const QString& label,
                          std::function<QString(const CancelTokenPtr&)> read) {
  beginSourceAction(statusText);
  prepareModel();  // loads while the source is read
  // Posted to the application object, not to this one, so a state object
  // destroyed meanwhile is never touched from the reading thread.
  const QPointer<AppState> self(this);
  const auto token = std::make_shared<CancelToken>();
  readToken_ = token;
  const Tab tab = tab_;
  jobs_.start(token, [self, label, tab, token, read = std::move(read)] {
    std::function<void(AppState&)> outcome;
    try {
      const QString text = read(token);
      outcome = [text, label, tab](AppState& state) { state.sourceRead(tab, text, label); };
    } catch (const UserCancelled&) {
      // Called off by the user: back to how it was, without a word.
      outcome = [](AppState& state) { state.endSourceActionQuietly(); };
    } catch (const AppError& error) {
      const QString message = error.message;
      outcome = [message](AppState& state) { state.failSourceAction(message); };
    } catch (const std::exception& error) {
      const QString message = QString::fromLocal8Bit(error.what());
      outcome = [message](AppState& state) { state.failSourceAction(message); };
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, token, outcome = std::move(outcome)] {
          // Stopped, superseded or cancelled at Quit: what it read is no longer asked for.
          if (!self || token->isCancelled()) return;
          if (self->readToken_ == token) self->readToken_.reset();
          outcome(*self);
        },
        Qt::QueuedConnection);
  });
}

void AppState::clearSource() {
  setSourceText(QString(u""_qs));
  setSourceLabel(QString(u""_qs));
  setOutput(QString(u""_qs));
}
