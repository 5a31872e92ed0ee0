/*
 * Presents the images of a VControls as rows without keeping a copy: counts and values are read
 * from it at each call. The begin and end calls must therefore bracket the actual change there,
 * with the begin call made while the list still has its old size.
 */
#include "openimagesmodel.h"

#include "vcontrols.h"

OpenImagesModel::OpenImagesModel(const VControls &controls) : m_controls(controls) {}

int OpenImagesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_controls.loadedImages().size());
}

QVariant OpenImagesModel::data(const QModelIndex &index, int role) const
{
    // Also rejects rows beyond the current count, which keeps the lookups below in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case FilepathRole:
        return m_controls.loadedImages().at(index.row());
    case ControlsRole:
        return m_controls.getControls(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> OpenImagesModel::roleNames() const
{
    return {{FilepathRole, "filepath"}, {ControlsRole, "controls"}};
}

void OpenImagesModel::beginAppend(int count)
{
    // With 5 images open and 2 to come, this announces rows 5 to 6. The count must be at least 1,
    // or the last row would precede the first.
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + count - 1);
}

void OpenImagesModel::endAppend()
{
    endInsertRows();
}

void OpenImagesModel::beginRemove(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
}

void OpenImagesModel::endRemove()
{
    endRemoveRows();
}

void OpenImagesModel::beginClear()
{
    beginResetModel();
}

void OpenImagesModel::endClear()
{
    endResetModel();
}

void OpenImagesModel::rowChanged(qint64 row)
{
    // Tested at 64 bits before narrowing to int; a row of -1 is ignored.
    if (row < 0 || row >= rowCount())
        return;
    const QModelIndex changed = index(static_cast<int>(row));
    emit dataChanged(changed, changed, {ControlsRole});
}

void OpenImagesModel::allRowsChanged()
{
    const int count = rowCount();
    if (count > 0)
        emit dataChanged(index(0), index(count - 1), {ControlsRole});
}
