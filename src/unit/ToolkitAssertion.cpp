/*
 * Throws EToolkitAssertion for failed checks, including a main-thread check.
 */
#include "ToolkitAssertion.h"

#include <QCoreApplication>
#include <QThread>

void ToolkitCheck(bool condition, const char* text)
{
    if (!condition)
        throw EToolkitAssertion(text);
}

void ToolkitCheckMainThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    // Without an application object, any thread passes.
    ToolkitCheck(!application || QThread::currentThread() == application->thread(), "main thread");
}
