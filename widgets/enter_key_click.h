#pragma once

#include <initializer_list>

class QAbstractButton;

// Enter (either key) on a focused button clicks it, as Space does; a held key clicks once.
void clickOnEnter(std::initializer_list<QAbstractButton*> buttons);
