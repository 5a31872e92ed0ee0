/*
 * Supplies the neutral defaults a host bridge inherits: plugin mode and merging count as on,
 * loading as off with empty texts, and the remaining hooks do nothing.
 */
#include <integrations/plugindata.h>

PluginData::PluginData() = default;
PluginData::~PluginData() = default;

bool PluginData::isPluginMode() const
{
    return true;
}

bool PluginData::isLoading() const
{
    return false;
}

QString PluginData::loadingError() const
{
    return {};
}

QString PluginData::loadingStatus() const
{
    return {};
}

// A bridge that writes its results at once has nothing to stop.
void PluginData::cancelSave(const QString &)
{
}

bool PluginData::canMergeInstance() const
{
    return true;
}

QString PluginData::getDataForMerging()
{
    return {};
}

void PluginData::mergeInstance(const QString &)
{
}

void PluginData::setup(QApplication *, VIntercom *)
{
}

void PluginData::start()
{
}

void PluginData::cleanup()
{
}

bool PluginData::eventFilter(QObject *, QEvent *)
{
    // False lets the event go on to its normal receiver.
    return false;
}
