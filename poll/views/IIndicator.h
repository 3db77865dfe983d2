// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

// The activity indicator: a red circle while a reply comes in, a green
// square otherwise.
class IIndicator {
public:
    enum class Look { Idle, Receiving };
    virtual ~IIndicator() = default;
    virtual void setLook(Look look) = 0;
};
