#pragma once
// What turns a field's object value into its text and back. A field without a formatter shows its
// value as text and keeps the text it is given.
#include <QString>
#include <QVariant>

class QKFormatter {
public:
    virtual ~QKFormatter() = default;
    virtual QString stringForObjectValue(const QVariant& value) const = 0;
    // Reads a text into *value; false (value untouched) when the text cannot be read.
    virtual bool getObjectValue(QVariant* value, const QString& string) const = 0;
};
