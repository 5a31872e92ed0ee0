/*
 * Starts workers without a parent, as moveToThread requires, and ignores setExternalEditor unless
 * overridden.
 */
#include <intercom/vintercomworker.h>

VIntercomWorker::VIntercomWorker(VIntercom *intercom) : QObject(nullptr), m_intercom(intercom) {}

void VIntercomWorker::setExternalEditor(QString)
{
}
