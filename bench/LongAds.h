#pragma once

// Ads of today's length for the benchmarks: a short ad followed by a card's
// description, 600 to 1,200 characters in all, each length and each cut of
// the description differing from ad to ad.

#include <QString>

namespace bench {

// The description the tails are cut from (about 1,400 characters).
inline const QString& longDescription()
{
    static const QString text = QStringLiteral(
        "Машина в хорошем состоянии, вложений не требует, один хозяин, гаражное хранение, зимой не "
        "эксплуатировалась. Двигатель работает ровно, масло не ест, не дымит, все жидкости заменены при "
        "последнем обслуживании. Коробка передач переключается четко, сцепление новое, тормозные диски и колодки "
        "меняли в прошлом году. Подвеска перебрана, стойки и сайлентблоки новые, развал-схождение сделан. Кузов "
        "без ржавчины, оцинкованный, небольшие сколы на капоте, пороги обработаны антикором, днище в порядке. "
        "Салон чистый, не прокуренный, сиденья в чехлах, коврики резиновые и ворсовые в комплекте. Комплектация: "
        "кондиционер, гидроусилитель руля, электростеклоподъемники, центральный замок с пультом, сигнализация с "
        "автозапуском, магнитола с флешкой, тонировка задних стекол, фаркоп, литые диски, зимняя резина на "
        "штампованных дисках. Все документы в порядке, ПТС оригинал, два ключа, сервисная книжка, на учете, "
        "быстрое снятие. Возможен обмен на более дорогую с моей доплатой, рассмотрю варианты. Осмотр в удобное "
        "время, можно с вашим механиком, проверка на любом сервисе за ваш счет. Торг у капота, перекупщиков прошу "
        "не беспокоить, звонить вечером после семи или в выходные, на сообщения отвечаю сразу. Машина находится в "
        "черте города, рядом с метро, подъезд удобный, парковка во дворе. Продаю в связи с покупкой новой "
        "машины, причина продажи только эта, с машиной проблем нет и не было никогда, ездила жена.");
    return text;
}

// The length of ad i: 600 to 1,200 characters, spread evenly.
inline int longAdLength(long long i)
{
    return 600 + static_cast<int>((i * 7919) % 601);
}

// Ad i: head (the short ad) followed by a cut of the description.
inline QString longAd(const QString& head, long long i)
{
    const int want = longAdLength(i) - static_cast<int>(head.size()) - 1;
    const QString& d = longDescription();
    const qsizetype from = static_cast<qsizetype>(i % 97);
    return head + QLatin1Char(' ') + d.mid(from, std::max(0, want));
}

} // namespace bench
