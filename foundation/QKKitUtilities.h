#pragma once
// Plain functions of the kit: unique paths and names, UUIDs, plane geometry, rounding, socket-address
// texts, the real home folder, a few logging helpers. A null QString stands for "nil".
#include "foundation/QKLog.h"

#include <QBrush>
#include <QByteArray>
#include <QImage>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <functional>

struct sockaddr;

// --- Paths, names and identifiers ---------------------------------------------------------------------

// A path in P's folder at which nothing exists (not even a dangling symbolic link), whose name keeps
// under 256 characters (UTF-16 code units, and UTF-8 bytes for the file system's sake). A taken name is
// numbered " 1", " 2", ... before the extension when `keepExtensionApart`, else after the whole name.
// Null for a path of fewer than two components or whose folder does not exist.
QString QKUniquePathForPath(const QString& path, bool keepExtensionApart);
// The same, where a path for which `alsoTaken` answers true counts as taken too (a name that something
// not on disk uses, such as a list naming a file that is missing).
QString QKUniquePathForPath(const QString& path, bool keepExtensionApart, const std::function<bool(const QString& path)>& alsoTaken);
// A name that is to become a file's name without the characters that would make it show other than it
// is: control characters (DEL among them) and the bidirectional formatting characters (U+061C, U+200E,
// U+200F, U+202A to U+202E, U+2066 to U+2069), with which "Book\u202Eb4m.exe" shows as "Bookexe.m4b".
// Joiners and every visible character are kept.
QString QKFileNameWithoutDeceptiveCharacters(const QString& name);
// A name that is to become a file's name, with a leading full stop written "_", so that the file is
// not hidden from file managers and listings: "...And Then" gives "_..And Then", "." gives "_".
QString QKVisibleFileName(const QString& name);
// 36 characters: uppercase hexadecimal digits grouped 8-4-4-4-12.
QString QKNewUUIDString();
// The 16 bytes of a new UUID.
QByteArray QKNewUUIDBytes();
bool QKUUIDBytesEqual(const QByteArray& a, const QByteArray& b);
// The case-insensitive common prefix of all strings, spelt as the last string spells it; null for none.
QString QKCommonPrefixOfStrings(const QStringList& strings);
// The home folder of the password database's entry for this user; null when there is none.
QString QKRealHomeDirectory();
QString QKCheckMarkString();
// The name itself when no name of the list equals it (ignoring case), else "base n" for the first free n.
QString QKUniqueNameAmongNames(const QString& name, const QStringList& names);
// -1, 0 or 1: case-insensitive comparison under the system locale.
int QKCompareStringsWithSystemLocale(const QString& a, const QString& b);
void QKSortAndUniqueStrings(QStringList& strings);
void QKSortAndUniqueStringsWithOptions(QStringList& strings, Qt::CaseSensitivity uniqueness);
// Same device is not compared: true when both items' inode numbers are equal.
bool QKPathsHaveSameFileNumber(const QString& a, const QString& b);

// --- Texts ---------------------------------------------------------------------------------------------

QString QKStringFromBool(bool value);
QString QKLocalizedStringFromBool(bool value);
// Hexadecimal with an optional "0x"; 0 when nothing scans.
qint64 QKIntegerFromHexString(const QString& text);
QString QKStringFromEdgeInsets(const QMarginsF& insets);
QString QKStringFromAffineTransform(const QTransform& transform);

// --- Geometry --------------------------------------------------------------------------------------------

QRectF QKRectCenteredInRect(const QRectF& a, const QRectF& b);
QRectF QKRectOfSize(double width, double height);
QPointF QKOffsetPoint(const QPointF& point, float dx, float dy);
QPointF QKPointOffsetByDeltas(const QPointF& point, float dx, float dy);
QRectF QKConstrainRectToRect(const QRectF& rect, const QRectF& bounds);
QSizeF QKSizeScaledToFitSize(const QSizeF& size, const QSizeF& target);
QRectF QKRectScaledToFitSize(const QRectF& rect, const QSizeF& target);
QPointF QKAddPoints(const QPointF& a, const QPointF& b);
QPointF QKSubtractPoints(const QPointF& a, const QPointF& b);
QSizeF QKMaxSize(const QSizeF& a, const QSizeF& b);
QSizeF QKMinSize(const QSizeF& a, const QSizeF& b);
QSizeF QKSizeDifference(const QSizeF& a, const QSizeF& b);
// A brush that tiles the image from (0, 0).
QBrush QKPatternColorWithImage(const QImage& image);

// --- Numbers ----------------------------------------------------------------------------------------------

double QKFloatRemainder(double x, double y);
double QKSnapToZero(double x);
double QKRoundToHundredths(double x);
double QKRoundToDecimalPlaces(double x, int places);
double QKTruncateToDecimalPlaces(double x, int places);
quint64 QKIntegerPower(quint64 base, unsigned exponent);
double QKDoublePower(double base, unsigned exponent);
qint64 QKRoundToMultiple(qint64 value, qint64 multiple);
qint64 QKRoundUpToMultiple(qint64 value, qint64 multiple);
qint64 QKRoundDownToMultiple(qint64 value, qint64 multiple);

// --- Socket addresses (IPv4 and IPv6; null or 0 for other families) -----------------------------------------

QString QKAddressAndPortStringFromSocketAddressData(const QByteArray& data);
QString QKAddressAndPortStringFromSocketAddress(const sockaddr* address);
QString QKAddressStringFromSocketAddressData(const QByteArray& data);
QString QKAddressStringFromSocketAddress(const sockaddr* address);
QString QKHostNameFromSocketAddressData(const QByteArray& data);
QString QKHostNameFromSocketAddress(const sockaddr* address);
quint16 QKPortFromSocketAddressData(const QByteArray& data);
quint16 QKPortFromSocketAddress(const sockaddr* address);

// --- Logging ---------------------------------------------------------------------------------------------------

void QKLogCallStack();
// Keeps the last `length` characters of a log file that has grown to at least that many.
void QKTrimLogFile(const QString& path, qint64 length);
// Adds the file as an extra destination of the older system log; false when it cannot be opened.
bool QKAddLogFile(const QString& path);
void QKLogMessageWithLevel(int level, const QString& message);
template <typename... Args>
void QKLogWithLevel(int level, const QString& format, const Args&... args)
{
    QKLogMessageWithLevel(level, platform::stringWithFormat(format, args...));
}
