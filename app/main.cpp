#include "main.h"

#include "platform/platform.h"

#include <QLabel>
#include <QMainWindow>

int tallymere_app_main(PluginRegistry *registry, QMainWindow *window)
{
    if (!registry || !window)
        return 1;
    Platform::install(Platform::fromRegistry(*registry));

    auto *page = new QLabel(QStringLiteral("Tallymere"), window);
    page->setObjectName(QStringLiteral("startPage"));
    page->setAlignment(Qt::AlignCenter);
    window->setCentralWidget(page);
    return 0;
}
