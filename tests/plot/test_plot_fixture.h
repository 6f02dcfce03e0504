/*
 * Holds a record, a display state and one view in memory, and passes them to the plot functions as
 * a ViewContext, so a test sets fields directly and needs no file.
 */
#pragma once

#include "data/FileData.h"
#include "plot/DisplayState.h"
#include "plot/MyViewState.h"

#include <cstdint>
#include <memory>

namespace tarvell::plot::testing {

// A loaded record with one view, built in code; fields are set per test.
struct PlotFixture {
    std::unique_ptr<data::FileData> recordPtr = std::make_unique<data::FileData>();
    // Refers into recordPtr, so it must stay declared after it: members are initialised in
    // declaration order.
    data::FileData& record = *recordPtr;
    DisplayState display;
    MyViewState view;

    PlotFixture(std::int32_t samples = 1024, std::int32_t intervalUs = 10,
                std::int32_t waveSpeed = 4000) {
        record.sampleCount = samples;
        record.sampleInterval = intervalUs;
        record.waveSpeed = waveSpeed;
        display.m_bFileLoaded = 1;
    }

    ViewContext Ctx(std::int32_t selected = 0, std::int32_t spectrum = 0) {
        return ViewContext{record, display, selected, spectrum};
    }

    void ShowSpectrum() { display.displayMode = ID_MENU_LIST; }
};

} // namespace tarvell::plot::testing
