#pragma once
// The image-reader plug-in of the metafile format (see MetafileReader.h).

#include <QImageIOPlugin>

class TMetafilePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "MetafilePlugin.json")

public:
    Capabilities capabilities(QIODevice* Device, const QByteArray& Format) const override;
    QImageIOHandler* create(QIODevice* Device, const QByteArray& Format) const override;
};
