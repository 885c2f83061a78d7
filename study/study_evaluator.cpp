// The evaluator: checks a program, lays out its slots in a per-thread working area, reads the
// bar data words in one pass, runs the instructions in order and copies the outputs out.
#include "study/study_evaluator.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "study/calc_log.h"
#include "study/keyword_table.h"
#include "study/study_functions.h"
#include "study/study_limits.h"

namespace {

struct DispatchRow {
    int32_t opcode;
    StudyFunction function;
};

// One row per executable opcode.
struct DispatchTable {
    std::array<StudyFunction, kLastOpcode - kFirstOpcode + 1> byOpcode{};
    DispatchTable() {
        const DispatchRow rows[] = {
            {OP_NOT, FnNot}, {OP_MUL, FnMul}, {OP_DIV, FnDiv}, {OP_ADD, FnAdd}, {OP_SUB, FnSub},
            {OP_ASSIGN, FnAssign}, {OP_NEGATIVE, FnNegative}, {OP_GREATER, FnGreater}, {OP_LESS, FnLess},
            {OP_LESS_EQUAL, FnLessEqual}, {OP_GREATER_EQUAL, FnGreaterEqual}, {OP_EQUAL, FnEqual},
            {OP_NOT_EQUAL, FnNotEqual}, {OP_AND, FnAnd}, {OP_OR, FnOr}, {OP_REVERSE, FnNegative},
            {OP_IF, FnIf}, {OP_IFN, FnIfn}, {OP_MAX, FnMax}, {OP_MIN, FnMin}, {OP_MOD, FnMod},
            {OP_ABS, FnAbs}, {OP_LOG, FnLog}, {OP_LN, FnLn}, {OP_POW, FnPow}, {OP_EXP, FnExp},
            {OP_SQRT, FnSqrt}, {OP_SIN, FnSin}, {OP_COS, FnCos}, {OP_TAN, FnTan}, {OP_ASIN, FnAsin},
            {OP_ACOS, FnAcos}, {OP_ATAN, FnAtan}, {OP_CEILING, FnCeiling}, {OP_FLOOR, FnFloor},
            {OP_INTPART, FnIntPart}, {OP_BETWEEN, FnBetween}, {OP_RGB, FnRgb},
        };
        for (const DispatchRow& row : rows) {
            byOpcode[row.opcode - kFirstOpcode] = row.function;
        }
        for (int32_t op = kFirstOpcode; op <= kLastOpcode; ++op) {
            for (StudyFunction f : {PriceFunction(op), SeriesFunction(op), PatternFunction(op)}) {
                if (f != nullptr) {
                    byOpcode[op - kFirstOpcode] = f;
                }
            }
        }
    }
};

const DispatchTable& Dispatch() {
    static const DispatchTable table;
    return table;
}

std::atomic<uint64_t> g_areaLimit{kDefaultStudyAreaLimit};
std::atomic<uint64_t> g_workBudget{kDefaultStudyWorkBudget};

// Kept per thread between evaluations: fresh memory is slow to touch the first time (a study of
// a dozen series over a million bars needs about 100 MB and would otherwise fault it in again on
// every recomputation). An area above kKeepBytes is given back after use.
constexpr size_t kKeepBytes = size_t{256} << 20;

struct WorkArea {
    std::unique_ptr<double[]> data;
    size_t capacity = 0;  // doubles
};
thread_local WorkArea t_area;

double* AcquireArea(size_t doubles) {
    doubles = std::max<size_t>(doubles, 1);
    if (t_area.capacity < doubles) {
        t_area.data.reset();
        t_area.capacity = 0;
        t_area.data.reset(new (std::nothrow) double[doubles]);
        if (!t_area.data) {
            return nullptr;
        }
        t_area.capacity = doubles;
    }
    return t_area.data.get();
}

void ReleaseArea() {
    if (t_area.capacity * sizeof(double) > kKeepBytes) {
        t_area.data.reset();
        t_area.capacity = 0;
    }
}

bool Refuse(TAStudyData& result) {
    result.outputLines = 0;
    result.bars = 0;
    result.values.clear();
    return false;
}

// How one evaluation runs the program: which slots must read 0 because they are read before
// anything wrote them, which bar fields are read once up front, and which arguments read those
// fields directly.
struct Plan {
    std::vector<int32_t> fields;            // bar data opcodes read up front, in first-use order
    std::vector<int32_t> zeroSlots;         // slots read before written
    std::vector<int> fieldOf;               // per instruction: its field when it is a bar data word, else -1
    std::vector<std::array<int, 5>> argField;  // per instruction and argument: field read instead, else -1
    std::vector<bool> skip;                 // bar data words into variables: every reader reads the field
    std::vector<int> sameAs;                // per instruction: an earlier one whose result it repeats, else -1
    std::vector<int32_t> column;            // per slot: its series in the area, -1 when nothing uses it
    int32_t columns = 0;                    // series of slots in the area; the fields follow them
};

// Only slots that hold something take room: parameters, constants and outputs, in slot order
// and so consecutive, then what the instructions that run write and read.
void LayOutColumns(const CompileResult& program, Plan& plan) {
    const int32_t fixed = static_cast<int32_t>(program.paramNames.size() + program.constants.size()) +
                          program.outputCount;
    std::vector<bool> used(static_cast<size_t>(program.slotCount), false);
    for (int32_t s = 0; s < fixed; ++s) {
        used[static_cast<size_t>(s)] = true;
    }
    for (const int32_t s : plan.zeroSlots) {
        used[static_cast<size_t>(s)] = true;
    }
    for (size_t j = 0; j < program.instructions.size(); ++j) {
        if (plan.skip[j]) {
            continue;
        }
        const CompileInstruction& in = program.instructions[j];
        used[static_cast<size_t>(in.output)] = true;
        const int arity = OpcodeArity(in.opcode);
        for (int a = 0; a < arity; ++a) {
            if (plan.argField[j][static_cast<size_t>(a)] < 0) {
                used[static_cast<size_t>(in.args[a])] = true;
            }
        }
    }
    plan.column.assign(static_cast<size_t>(program.slotCount), -1);
    for (int32_t s = 0; s < program.slotCount; ++s) {
        if (used[static_cast<size_t>(s)]) {
            plan.column[static_cast<size_t>(s)] = plan.columns++;
        }
    }
}

// Calls whose result depends on their arguments and the bars alone, so that a second call with
// the same inputs can take the first one's result. Drawing groups write several outputs, the
// assignment writes its first argument, and the walk-back functions draw on the work budget.
bool Repeatable(int32_t opcode) {
    return !(opcode >= OP_STICKLINE && opcode <= OP_DRAWTRADETEXT) && opcode != OP_ASSIGN && opcode != OP_WINNER &&
           opcode != OP_SUMBARS && !IsBarDataWord(opcode);
}

// The identity of one argument's input at instruction j: the bar field it reads, the constant
// it is, or its slot with the instruction that last wrote it.
struct ArgInput {
    int field = -1;
    bool constant = false;
    uint64_t bits = 0;  // the constant's value
    int32_t slot = -1;
    int writer = -1;

    bool operator==(const ArgInput&) const = default;
};

// Finds, for every repeatable call, an earlier call of the same function on the same inputs
// whose result is still in its slot. A formula often names a whole expression twice (BOLL's
// STD(CLOSE,20) in its upper and lower band).
void FindRepeats(const CompileResult& program, Plan& plan) {
    const int32_t p = static_cast<int32_t>(program.paramNames.size());
    const int32_t c = static_cast<int32_t>(program.constants.size());
    const size_t count = program.instructions.size();
    plan.sameAs.assign(count, -1);
    std::vector<int> lastWriter(static_cast<size_t>(program.slotCount), -1);
    std::vector<std::array<ArgInput, 5>> inputs(count);
    for (size_t j = 0; j < count; ++j) {
        const CompileInstruction& in = program.instructions[j];
        const int arity = OpcodeArity(in.opcode);
        for (int a = 0; a < arity; ++a) {
            ArgInput& input = inputs[j][static_cast<size_t>(a)];
            const int32_t slot = in.args[a];
            input.field = plan.argField[j][static_cast<size_t>(a)];
            if (input.field >= 0) {
                continue;
            }
            if (slot >= p && slot < p + c) {
                input.constant = true;
                std::memcpy(&input.bits, &program.constants[static_cast<size_t>(slot - p)], sizeof input.bits);
                continue;
            }
            input.slot = slot;
            input.writer = lastWriter[static_cast<size_t>(slot)];
        }
        if (Repeatable(in.opcode)) {
            for (size_t k = 0; k < j; ++k) {
                const CompileInstruction& earlier = program.instructions[k];
                if (earlier.opcode == in.opcode && plan.sameAs[k] < 0 &&
                    lastWriter[static_cast<size_t>(earlier.output)] == static_cast<int>(k) && inputs[k] == inputs[j]) {
                    plan.sameAs[j] = static_cast<int>(k);
                    break;
                }
            }
        }
        lastWriter[static_cast<size_t>(in.output)] = static_cast<int>(j);
    }
}

Plan MakePlan(const CompileResult& program) {
    const int p = static_cast<int>(program.paramNames.size());
    const int c = static_cast<int>(program.constants.size());
    const int firstVariable = p + c + program.outputCount;
    const size_t count = program.instructions.size();
    Plan plan;
    plan.fieldOf.assign(count, -1);
    plan.argField.assign(count, {-1, -1, -1, -1, -1});
    plan.skip.assign(count, false);
    std::vector<int> lastWriter(static_cast<size_t>(program.slotCount), -1);
    std::vector<bool> zero(static_cast<size_t>(program.slotCount), false);
    for (size_t j = 0; j < count; ++j) {
        const CompileInstruction& in = program.instructions[j];
        const int arity = OpcodeArity(in.opcode);
        // The assignment's first argument is its own target, never read.
        for (int a = in.opcode == OP_ASSIGN ? 1 : 0; a < arity; ++a) {
            const int32_t slot = in.args[a];
            if (slot < p + c) {
                continue;
            }
            const int writer = lastWriter[static_cast<size_t>(slot)];
            if (writer < 0) {
                zero[static_cast<size_t>(slot)] = true;
            } else if (plan.fieldOf[static_cast<size_t>(writer)] >= 0) {
                plan.argField[j][static_cast<size_t>(a)] = plan.fieldOf[static_cast<size_t>(writer)];
            }
        }
        if (IsBarDataWord(in.opcode)) {
            auto it = std::find(plan.fields.begin(), plan.fields.end(), in.opcode);
            if (it == plan.fields.end()) {
                plan.fields.push_back(in.opcode);
                it = plan.fields.end() - 1;
            }
            plan.fieldOf[j] = static_cast<int>(it - plan.fields.begin());
            plan.skip[j] = in.output >= firstVariable;
        }
        lastWriter[static_cast<size_t>(in.output)] = static_cast<int>(j);
    }
    for (int32_t s = p + c; s < firstVariable; ++s) {
        if (lastWriter[static_cast<size_t>(s)] < 0) {
            zero[static_cast<size_t>(s)] = true;
        }
    }
    for (int32_t s = 0; s < program.slotCount; ++s) {
        if (zero[static_cast<size_t>(s)]) {
            plan.zeroSlots.push_back(s);
        }
    }
    FindRepeats(program, plan);
    LayOutColumns(program, plan);
    return plan;
}

// The fields are read block by block so that each bar is fetched from memory once.
void GatherFields(const std::vector<int32_t>& fields, const TABaseData* bars, int n, double* area) {
    constexpr int kBlock = 256;
    for (int start = 0; start < n; start += kBlock) {
        const int count = std::min(kBlock, n - start);
        for (size_t f = 0; f < fields.size(); ++f) {
            GatherBarField(fields[f], bars + start, count, area + f * static_cast<size_t>(n) + start);
        }
    }
}

}  // namespace

void SetStudyAreaLimit(uint64_t bytes) {
    g_areaLimit.store(bytes, std::memory_order_relaxed);
}

uint64_t GetStudyAreaLimit() {
    return g_areaLimit.load(std::memory_order_relaxed);
}

void SetStudyWorkBudget(uint64_t steps) {
    g_workBudget.store(steps, std::memory_order_relaxed);
}

uint64_t GetStudyWorkBudget() {
    return g_workBudget.load(std::memory_order_relaxed);
}

StudyFunction FindStudyFunction(int32_t opcode) {
    if (opcode < kFirstOpcode || opcode > kLastOpcode) {
        return nullptr;
    }
    return Dispatch().byOpcode[opcode - kFirstOpcode];
}

bool CheckStudyProgram(const CompileResult& program, std::string& why) {
    const int64_t p = static_cast<int64_t>(program.paramNames.size());
    const int64_t c = static_cast<int64_t>(program.constants.size());
    const int64_t slots = program.slotCount;
    if (program.outputCount < 0 || slots < 0 || p + c + program.outputCount > slots) {
        why = "output block outside the slots";
        return false;
    }
    for (size_t j = 0; j < program.instructions.size(); ++j) {
        const CompileInstruction& in = program.instructions[j];
        const int arity = OpcodeArity(in.opcode);
        if (arity < 0) {
            why = "unknown opcode " + std::to_string(in.opcode) + " at instruction " + std::to_string(j);
            return false;
        }
        bool ok = in.output >= 0 && in.output < slots;
        for (int a = 0; a < arity; ++a) {
            ok = ok && in.args[a] >= 0 && in.args[a] < slots;
        }
        if (!ok) {
            why = "slot outside the area at instruction " + std::to_string(j);
            return false;
        }
        // A drawing call writes `arity` consecutive series: all of them must be outputs.
        if (in.opcode >= OP_STICKLINE && in.opcode <= OP_DRAWTRADETEXT &&
            (in.output < p + c || int64_t{in.output} + arity > p + c + program.outputCount)) {
            why = "drawing group outside the outputs at instruction " + std::to_string(j);
            return false;
        }
    }
    return true;
}

bool CalcStudy(const CompileResult& program, const StudySeries& series, const std::vector<double>& paramValues,
               TAStudyData& result) {
    result.outputLines = 0;
    result.bars = 0;
    std::string why;
    if (!CheckStudyProgram(program, why)) {
        QVCalcLog().Error("study program refused: %s", why.c_str());
        return Refuse(result);
    }
    const int n = series.GetRecCount();
    const std::vector<TABaseData>& bars = series.GetBaseDataVec();
    if (n <= 0) {
        return Refuse(result);
    }
    if (static_cast<size_t>(n) != bars.size()) {
        QVCalcLog().Error("series refused: %d bars counted, %zu held", n, bars.size());
        return Refuse(result);
    }
    if (paramValues.size() != program.paramNames.size()) {
        return Refuse(result);
    }
    // Checked before anything is reserved, the plan's tables by slot included: an oversized
    // reservation is not refused here, the process would die when the pages are touched.
    const uint64_t maxColumns = GetStudyAreaLimit() / sizeof(double) / static_cast<uint64_t>(n);
    if (static_cast<uint64_t>(program.slotCount) > maxColumns) {
        QVCalcLog().Error("study refused: %d slots x %d bars exceed the working-area limit", program.slotCount, n);
        return Refuse(result);
    }
    const Plan plan = MakePlan(program);
    const uint64_t columns = static_cast<uint64_t>(plan.columns) + plan.fields.size();
    if (columns > maxColumns) {
        QVCalcLog().Error("study refused: %llu slots x %d bars exceed the working-area limit",
                          static_cast<unsigned long long>(columns), n);
        return Refuse(result);
    }
    const size_t stride = static_cast<size_t>(n);
    double* area = AcquireArea(static_cast<size_t>(columns) * stride);
    if (area == nullptr) {
        return Refuse(result);
    }
    const size_t p = program.paramNames.size();
    const size_t c = program.constants.size();
    for (size_t k = 0; k < p; ++k) {
        std::fill_n(area + k * stride, n, paramValues[k]);
    }
    for (size_t k = 0; k < c; ++k) {
        std::fill_n(area + (p + k) * stride, n, program.constants[k]);
    }
    const auto slotSeries = [&](int32_t slot) {
        return area + static_cast<size_t>(plan.column[static_cast<size_t>(slot)]) * stride;
    };
    for (const int32_t s : plan.zeroSlots) {
        std::fill_n(slotSeries(s), n, 0.0);
    }
    double* fieldArea = area + static_cast<size_t>(plan.columns) * stride;
    GatherFields(plan.fields, bars.data(), n, fieldArea);

    StudyCalcContext ctx{series, bars, paramValues, program, result};
    ctx.workLeft = GetStudyWorkBudget();
    for (size_t j = 0; j < program.instructions.size(); ++j) {
        if (plan.skip[j]) {
            continue;
        }
        const CompileInstruction& in = program.instructions[j];
        double* out = slotSeries(in.output);
        if (plan.fieldOf[j] >= 0) {
            std::memcpy(out, fieldArea + static_cast<size_t>(plan.fieldOf[j]) * stride, stride * sizeof(double));
            continue;
        }
        if (plan.sameAs[j] >= 0) {
            const double* first = slotSeries(program.instructions[static_cast<size_t>(plan.sameAs[j])].output);
            if (first != out) {
                std::memcpy(out, first, stride * sizeof(double));
            }
            continue;
        }
        const StudyFunction function = FindStudyFunction(in.opcode);
        if (function == nullptr) {
            QVCalcLog().Error("study stopped: opcode %d has no function", in.opcode);
            ReleaseArea();
            return Refuse(result);
        }
        const double* args[5] = {};
        for (int a = 0; a < 5; ++a) {
            const int field = plan.argField[j][static_cast<size_t>(a)];
            if (field >= 0) {
                args[a] = fieldArea + static_cast<size_t>(field) * stride;
            } else if (in.args[a] >= 0 && in.args[a] < program.slotCount && plan.column[static_cast<size_t>(in.args[a])] >= 0) {
                args[a] = slotSeries(in.args[a]);
            }
        }
        if (!function(ctx, n, out, args)) {
            QVCalcLog().Error("study stopped: opcode %d ran out of its work budget", in.opcode);
            ReleaseArea();
            return Refuse(result);
        }
    }
    const size_t outputs = static_cast<size_t>(program.outputCount);
    result.values.resize(outputs * stride);
    if (outputs > 0) {
        std::memcpy(result.values.data(), area + (p + c) * stride, outputs * stride * sizeof(double));
    }
    result.outputLines = program.outputCount;
    result.bars = n;
    ReleaseArea();
    return true;
}
