#pragma once

#include <QAbstractListModel>

class VControls;

// The open images of a settings model as a list model for views: one row per open image, in opening
// order, with its path and its controls map, read from the settings model when a view asks. The
// settings model reports each change of its list and of an image's settings here, so a view
// updates only the rows that changed.
class OpenImagesModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { FilepathRole = Qt::UserRole + 1, ControlsRole };

    explicit OpenImagesModel(const VControls &controls);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Called by the settings model around changes of its list, and after an image's settings changed.
    void beginAppend(int count);
    void endAppend();
    void beginRemove(int row);
    void endRemove();
    void beginClear();
    void endClear();
    void rowChanged(qint64 row);
    void allRowsChanged();

private:
    const VControls &m_controls;
};
