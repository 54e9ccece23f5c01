#include "models/phone_mask/numbra_mask.h"

#include <QDebug>

#include <exception>

namespace merrow {

QString NumbraMask::sanitize(const QString &text)
{
    QString digits;
    digits.reserve(text.size());
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

int NumbraMask::longestCodeLength()
{
    static const int longest = [] {
        qsizetype result = 0;
        for (const NumbraMaskCountry &row : countries()) {
            result = std::max(result, row.phoneCode.size() - 1);
            for (const QString &code : row.alternativePhoneCodes)
                result = std::max(result, code.size() - 1);
        }
        return static_cast<int>(result);
    }();
    return longest;
}

const NumbraMaskCountry *NumbraMask::findCountry(const QString &digits)
{
    const qsizetype potential = std::min<qsizetype>(longestCodeLength(), digits.size());
    for (qsizetype n = potential; n >= 0; --n) {
        const QString candidate = QLatin1Char('+') + digits.left(n);
        for (const NumbraMaskCountry &row : countries()) {
            if (row.phoneCode == candidate)
                return &row;
        }
        for (const NumbraMaskCountry &row : countries()) {
            if (row.alternativePhoneCodes.contains(candidate))
                return &row;
        }
    }
    return nullptr;
}

QString NumbraMask::applyMask(const QString &mask, const QString &source)
{
    QString out;
    qsizetype m = 0;
    qsizetype s = 0;
    while (m < mask.size() && s < source.size()) {
        const QChar c = mask.at(m++);
        if (c == u'#') {
            out.append(source.at(s++));
        } else if (c >= u'0' && c <= u'9') {
            out.append(c);
            ++s;
        } else {
            out.append(c);
        }
    }
    if (s < source.size())
        out += QLatin1Char(' ') + source.mid(s);
    return out;
}

NumbraMaskResult NumbraMask::applyOrThrow(const QString &number) const
{
    QString digits = sanitize(number);
    if (digits.isEmpty())
        throw PhoneNumberEmptyException();
    const NumbraMaskCountry *country = findCountry(digits);
    if (!country)
        throw PhoneNumberProcessException();

    const QString mainDigits = country->phoneCode.mid(1);
    if (digits.size() < mainDigits.size())
        throw std::out_of_range("the number is shorter than its country code");
    digits.replace(0, mainDigits.size(), mainDigits);

    QString phone = applyMask(country->mask, digits);
    const qsizetype plus = phone.indexOf(QLatin1Char('+'));
    if (plus >= 0)
        phone.remove(plus, 1);
    return NumbraMaskResult{phone.trimmed(), country->name, country->countryCode, country->phoneCode, country->mask};
}

NumbraMaskResult NumbraMask::apply(const QString &number) const
{
    try {
        return applyOrThrow(number);
    } catch (const PhoneNumberEmptyException &) {
        return NumbraMaskResult{};
    } catch (const PhoneNumberProcessException &) {
        return NumbraMaskResult{applyMask(m_defaultMask, number), {}, {}, {}, {}};
    } catch (const std::exception &error) {
        // Developer console only: this is not an application log line.
        qDebug().noquote() << "NumbraMask Exception: " << error.what();
        return NumbraMaskResult{number, {}, {}, {}, {}};
    }
}

} // namespace merrow
