#pragma once

class QObject;
class QQmlEngine;
class QUrl;

// Creates the document whose root is the application's window and returns its root, or null with
// the errors logged. On X11 the window shows as soon as the document's objects exist, before their
// bindings and completion run: placed by its `placeAtStart()` (which returns the visibility to show
// it in) and hidden under `coverUrl`'s cover, which shows once the window's first, empty frame is
// drawn. The cover holds one item of each kind the interface draws beneath an opaque face, so the
// render thread compiles their programs while this thread completes the document; it is removed
// once the document is complete, before the interface's first frame.
QObject *createWindowShownEarly(QQmlEngine &engine, const QUrl &url, const QUrl &coverUrl);
