// A stand-in browser for the address probe: a window with a search field and an address field,
// published on the accessibility bus. It prints "window <X window id>" once shown; each line read
// from stdin becomes the address field's text, answered by "set"; "!renew <text>" replaces the
// address field by a new one holding that text; "!title <text>" gives the window that title.
#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Fake Browser"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Start Page - Fake Browser"));
    auto* layout = new QVBoxLayout(&window);
    auto* search = new QLineEdit(QStringLiteral("two words"), &window); // an entry, but no address
    auto* address = new QLineEdit(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(), &window);
    layout->addWidget(search);
    layout->addWidget(address);
    window.show();
    std::cout << "window " << window.winId() << std::endl;

    QSocketNotifier input(fileno(stdin), QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            QApplication::quit();
            return;
        }
        const QString text = QString::fromStdString(line);
        if (text.startsWith(QStringLiteral("!title "))) {
            window.setWindowTitle(text.mid(7));
        } else if (text.startsWith(QStringLiteral("!renew "))) {
            auto* renewed = new QLineEdit(text.mid(7), &window);
            layout->replaceWidget(address, renewed);
            delete address;
            address = renewed;
        } else {
            address->setText(text);
        }
        std::cout << "set" << std::endl;
    });
    return QApplication::exec();
}
