#pragma once

#include <vector>

// The pitch shifter written the plain way, step by step, with no table, no
// vector code and bounds-checked queue access: the reference the production
// shifter is measured against. It carries the same three guards as production
// (negative target bins skipped, queues read with the latency they were filled
// with, no integer conversion of a NaN) and nothing else.
void LiteralComplexFft(float* buffer, int frameSize, int sign);

class TLiteralPitchShifter
{
public:
    TLiteralPitchShifter();

    void Process(int sampleCount, int frameSize, int oversampling, float pitchFactor, float sampleRate,
                 const float* input, float* output);

private:
    std::vector<float> inputQueue;
    std::vector<float> outputQueue;
    std::vector<float> transform;
    std::vector<float> lastPhase;
    std::vector<float> phaseSum;
    std::vector<float> outputAccumulator;
    std::vector<float> analysisFrequency;
    std::vector<float> analysisMagnitude;
    std::vector<float> synthesisFrequency;
    std::vector<float> synthesisMagnitude;
    long rover = 0;
    long queueLatency = 0;
    bool initialised = false;
};
