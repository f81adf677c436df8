#include "filesystemmodel.h"

#include <QDir>

FileSystemModel::FileSystemModel(QObject *parent) : QFileSystemModel(parent) {}

// The completion popup lists full paths rather than bare names; a root such as "C:\" loses
// its trailing separator.
QVariant FileSystemModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::DisplayRole && index.column() == 0) {
        QString path = QDir::toNativeSeparators(filePath(index));
        if (path.endsWith(QDir::separator(), Qt::CaseSensitive))
            path.chop(1);
        return path;
    }
    return QFileSystemModel::data(index, role);
}
