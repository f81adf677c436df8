#pragma once

#include <QFileSystemModel>

// Completion model for program paths: shows every candidate as its full native path.
class FileSystemModel : public QFileSystemModel
{
public:
    explicit FileSystemModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
