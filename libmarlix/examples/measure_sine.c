/*
 * measure_sine: plays a sine on an instrument's generator, measures it on the same instrument's
 * oscilloscope and prints the frequency and amplitude it measured. It uses the first instrument
 * that has both, with the generator's output wired to the oscilloscope's first channel.
 *
 *   cc -std=c99 measure_sine.c -I<folder of libmarlix.h> -L<folder of libmarlix.so> -lmarlix -lm
 *
 * Exits with 0 when the measured sine is the one played: its frequency within 0.1 % and its
 * amplitude within 2 %; with 1 when it is not, and with 2 when a call of the library failed.
 */
#define _POSIX_C_SOURCE 200809L

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "libmarlix.h"

#define SINE_FREQUENCY 1000.0  /* Hz */
#define SINE_AMPLITUDE 2.0     /* volts, peak */
#define INPUT_RANGE 4.0        /* volts, full scale of the first channel */
#define SAMPLE_FREQUENCY 1.0e6 /* Hz */
#define RECORD_LENGTH 100000   /* samples: 100 periods */
#define TRIGGER_TIME_OUT 1.0   /* seconds without a trigger before the oscilloscope takes one */
#define DATA_WAIT 60.0         /* seconds to wait for a measurement */
#define FREQUENCY_TOLERANCE 1e-3
#define AMPLITUDE_TOLERANCE 0.02

/* True when the last call did not fail; otherwise says which call failed and why. */
static int succeeded(const char* call) {
    const int32_t status = LibGetLastStatus();
    const char* name = LibGetLastStatusStr();
    if (status >= MARLIX_STATUS_SUCCESS)
        return 1;
    fprintf(stderr, "measure_sine: %s failed: %s (%d)\n", call, name != NULL ? name : "?", (int)status);
    return 0;
}

static double secondsNow(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

/* The serial number of the first instrument with an oscilloscope and a generator, 0 for none. */
static uint32_t findInstrument(void) {
    const uint32_t wanted = MARLIX_DEVICETYPE_OSCILLOSCOPE | MARLIX_DEVICETYPE_GENERATOR;
    const uint32_t count = LstGetCount();
    if (!succeeded("LstGetCount"))
        return 0;
    for (uint32_t index = 0; index < count; ++index) {
        if ((LstDevGetTypes(MARLIX_IDKIND_INDEX, index) & wanted) != wanted)
            continue;
        char name[64] = "";
        LstDevGetName(MARLIX_IDKIND_INDEX, index, name, (uint32_t)sizeof name - 1);
        const uint32_t serialNumber = LstDevGetSerialNumber(MARLIX_IDKIND_INDEX, index);
        if (!succeeded("LstDevGetSerialNumber"))
            return 0;
        printf("instrument: %s, serial number %u\n", name, (unsigned)serialNumber);
        return serialNumber;
    }
    fprintf(stderr, "measure_sine: no instrument with an oscilloscope and a generator (%u found)\n",
            (unsigned)count);
    return 0;
}

static int playSine(uint32_t generator) {
    GenSetSignalType(generator, MARLIX_SIGNALTYPE_SINE);
    if (!succeeded("GenSetSignalType"))
        return 0;
    GenSetFrequency(generator, SINE_FREQUENCY);
    if (!succeeded("GenSetFrequency"))
        return 0;
    GenSetAmplitude(generator, SINE_AMPLITUDE);
    if (!succeeded("GenSetAmplitude"))
        return 0;
    GenSetOffset(generator, 0.0);
    if (!succeeded("GenSetOffset"))
        return 0;
    GenSetOutputOn(generator, 1);
    if (!succeeded("GenSetOutputOn"))
        return 0;
    GenStart(generator);
    return succeeded("GenStart");
}

/* Block mode on the first channel (0) alone, triggered by its rising edge through 0 V. */
static int setUpOscilloscope(uint32_t scope) {
    ScpSetMeasureMode(scope, MARLIX_MEASUREMODE_BLOCK);
    if (!succeeded("ScpSetMeasureMode"))
        return 0;
    const uint16_t channels = ScpGetChannelCount(scope);
    if (!succeeded("ScpGetChannelCount"))
        return 0;
    for (uint16_t ch = 1; ch < channels; ++ch) {
        ScpChSetEnabled(scope, ch, 0);
        if (!succeeded("ScpChSetEnabled"))
            return 0;
        ScpChTrSetEnabled(scope, ch, 0);
        if (!succeeded("ScpChTrSetEnabled"))
            return 0;
    }
    ScpChSetEnabled(scope, 0, 1);
    if (!succeeded("ScpChSetEnabled"))
        return 0;
    ScpChSetCoupling(scope, 0, MARLIX_COUPLING_DC_VOLTS);
    if (!succeeded("ScpChSetCoupling"))
        return 0;
    ScpChSetRange(scope, 0, INPUT_RANGE);
    if (!succeeded("ScpChSetRange"))
        return 0;
    ScpSetSampleFrequency(scope, SAMPLE_FREQUENCY);
    if (!succeeded("ScpSetSampleFrequency"))
        return 0;
    ScpSetRecordLength(scope, RECORD_LENGTH);
    if (!succeeded("ScpSetRecordLength"))
        return 0;
    ScpSetPreSampleRatio(scope, 0.0);
    if (!succeeded("ScpSetPreSampleRatio"))
        return 0;
    ScpSetTriggerTimeOut(scope, TRIGGER_TIME_OUT);
    if (!succeeded("ScpSetTriggerTimeOut"))
        return 0;
    ScpChTrSetEnabled(scope, 0, 1);
    if (!succeeded("ScpChTrSetEnabled"))
        return 0;
    ScpChTrSetKind(scope, 0, MARLIX_TRIGGERKIND_RISING_EDGE);
    if (!succeeded("ScpChTrSetKind"))
        return 0;
    ScpChTrSetLevelMode(scope, 0, MARLIX_TRIGGERLEVELMODE_ABSOLUTE);
    if (!succeeded("ScpChTrSetLevelMode"))
        return 0;
    ScpChTrSetLevel(scope, 0, 0, 0.0);
    return succeeded("ScpChTrSetLevel");
}

/* One record of the first channel into samples; its length, 0 when there is none. */
static uint64_t measure(uint32_t scope, float* samples) {
    ScpStart(scope);
    if (!succeeded("ScpStart"))
        return 0;
    const double deadline = secondsNow() + DATA_WAIT;
    const struct timespec pause = {0, 1000000};
    while (!ScpIsDataReady(scope)) {
        if (!succeeded("ScpIsDataReady"))
            return 0;
        if (secondsNow() > deadline) {
            fprintf(stderr, "measure_sine: no data within %.0f s\n", DATA_WAIT);
            return 0;
        }
        nanosleep(&pause, NULL);
    }
    const uint64_t length = ScpGetData1Ch(scope, samples, 0, RECORD_LENGTH);
    return succeeded("ScpGetData1Ch") ? length : 0;
}

/* The sine in the record: its frequency from the first and last of its rising zero crossings
 * (interpolated between samples), its amplitude from its RMS value over the whole periods between
 * them. False when the record holds fewer than two periods. */
static int analyse(const float* x, uint64_t length, double rate, double* frequency, double* amplitude) {
    double mean = 0.0, square = 0.0;
    for (uint64_t k = 0; k < length; ++k)
        mean += (double)x[k];
    mean /= (double)length;
    for (uint64_t k = 0; k < length; ++k)
        square += ((double)x[k] - mean) * ((double)x[k] - mean);
    /* A crossing counts once the signal has been below half its peak, so noise cannot double it. */
    const double arm = -sqrt(2.0 * square / (double)length) / 2.0;
    double first = 0.0, last = 0.0;
    uint64_t crossings = 0, from = 0, to = 0;
    int armed = 0;
    for (uint64_t k = 1; k < length; ++k) {
        const double before = (double)x[k - 1] - mean, now = (double)x[k] - mean;
        if (now < arm)
            armed = 1;
        if (!armed || before >= 0.0 || now < 0.0)
            continue;
        const double at = (double)(k - 1) + before / (before - now);
        if (crossings++ == 0) {
            first = at;
            from = k;
        }
        last = at;
        to = k;
        armed = 0;
    }
    if (crossings < 3)
        return 0;
    *frequency = rate * (double)(crossings - 1) / (last - first);
    double sum = 0.0;
    for (uint64_t k = from; k < to; ++k)
        sum += ((double)x[k] - mean) * ((double)x[k] - mean);
    *amplitude = sqrt(2.0 * sum / (double)(to - from));
    return 1;
}

/* 0 when the measured sine is the one played, 1 when not, 2 when a call failed. */
static int measureSine(uint32_t scope, uint32_t generator) {
    if (!playSine(generator) || !setUpOscilloscope(scope))
        return 2;
    /* The values in effect: the instruments take the nearest ones they can make. */
    const double frequency = GenGetFrequency(generator);
    const double amplitude = GenGetAmplitude(generator);
    const double rate = ScpGetSampleFrequency(scope);
    if (!succeeded("ScpGetSampleFrequency"))
        return 2;
    printf("generator: sine of %.6g Hz, %.6g V peak\n", frequency, amplitude);
    printf("oscilloscope: %u samples at %.6g samples/s\n", (unsigned)RECORD_LENGTH, rate);

    float* samples = malloc(RECORD_LENGTH * sizeof *samples);
    if (samples == NULL) {
        fprintf(stderr, "measure_sine: out of memory\n");
        return 2;
    }
    const uint64_t length = measure(scope, samples);
    double measuredFrequency = 0.0, measuredAmplitude = 0.0;
    const int found = length != 0 && analyse(samples, length, rate, &measuredFrequency, &measuredAmplitude);
    free(samples);
    if (length == 0)
        return 2;
    if (!found) {
        printf("measured: no sine in %u samples\n", (unsigned)length);
        return 1;
    }
    printf("measured: %.6g Hz, %.6g V peak\n", measuredFrequency, measuredAmplitude);
    const int right = fabs(measuredFrequency / frequency - 1.0) <= FREQUENCY_TOLERANCE &&
                      fabs(measuredAmplitude / amplitude - 1.0) <= AMPLITUDE_TOLERANCE;
    if (!right)
        printf("measured: off by more than %g %% in frequency or %g %% in amplitude\n",
               FREQUENCY_TOLERANCE * 100.0, AMPLITUDE_TOLERANCE * 100.0);
    return right ? 0 : 1;
}

int main(void) {
    LibInit();
    LstUpdate();
    int result = 2;
    const uint32_t serialNumber = succeeded("LstUpdate") ? findInstrument() : 0;
    if (serialNumber != 0) {
        const uint32_t scope = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, serialNumber);
        if (succeeded("LstOpenOscilloscope")) {
            const uint32_t generator = LstOpenGenerator(MARLIX_IDKIND_SERIAL_NUMBER, serialNumber);
            if (succeeded("LstOpenGenerator")) {
                result = measureSine(scope, generator);
                GenStop(generator);
                GenSetOutputOn(generator, 0);
                ObjClose(generator);
            }
            ObjClose(scope);
        }
    }
    LibExit();
    return result;
}
