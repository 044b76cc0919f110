#include "platform/Sha256.h"

#include <QByteArrayView>
#include <QCryptographicHash>

std::string Sha256Hex(const void* data, std::size_t size) {
    const QByteArrayView bytes(static_cast<const char*>(data), static_cast<qsizetype>(size));
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}
