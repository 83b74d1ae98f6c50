// The rewrite: clang preprocesses the program's file (DOS file names and a
// trailing Ctrl-Z handled by the file system it sees), parses the result,
// and only text whose line markers name the program's own files changes.
// Every edit is an insertion or a token replaced on its own line, so the
// unit keeps the program's line numbers.
//
// The edits (tvdosmem.h has the hooks):
//   (T *)INTEGER        -> (T *)((void *)(tv_dos_memory + LINEAR)) for a
//                          constant (an address constant, good in a static
//                          initialiser), (T *)tv_dos_pointer(INTEGER) else
//   read of E           -> (*({ AUTO p = &(E); tv_dos_read(p, sizeof *p); p; }))
//   E op= V             -> ({ AUTO p = &(E); [tv_dos_read] AUTO v = (*p op= (V));
//                             tv_dos_wrote(p, sizeof *p); v; })
//   ++E, E++, --E, E--  -> the same with ++*p, (*p)++, ...
//   loops               -> tv_dos_step() in the condition (or the for's
//                          increment when it has none); a goto back to an
//                          earlier label -> { tv_dos_step(); goto L; }
//   main                -> tv_dos_program_main, and tv_dos_main(argc, argv)
//                          calling it as it was declared
// where E is an lvalue reached through a pointer: *P, P[I] on a pointer,
// P->F, a C++ reference, and E.F or E[I] on such an lvalue; not bit-fields, not in sizeof,
// typeof or other operands that are not evaluated; AUTO is __auto_type (auto
// in C++).
#include "rewrite.h"

#include <clang/AST/ASTConsumer.h>
#include <clang/AST/ASTContext.h>
#include <clang/AST/RecursiveASTVisitor.h>
#include <clang/Basic/SourceManager.h>
#include <clang/Frontend/CompilerInstance.h>
#include <clang/Frontend/FrontendActions.h>
#include <clang/Frontend/TextDiagnosticPrinter.h>
#include <clang/Frontend/Utils.h>
#include <clang/Lex/Lexer.h>
#include <clang/Lex/Preprocessor.h>
#include <clang/Lex/PreprocessorOptions.h>
#include <clang/Rewrite/Core/Rewriter.h>
#include <clang/Tooling/CompilationDatabase.h>
#include <clang/Tooling/Tooling.h>
#include <llvm/Support/Host.h>
#include <llvm/Support/MemoryBuffer.h>
#include <llvm/Support/Path.h>
#include <llvm/Support/VirtualFileSystem.h>
#include <llvm/Support/raw_ostream.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>

#include "vpc/files.h"

namespace tvcc {

namespace {

using namespace clang;

// --- the file system the preprocessor sees -------------------------------------

// A file's bytes held in memory (a source without its trailing Ctrl-Z).
class BufferFile : public llvm::vfs::File {
public:
    BufferFile(llvm::vfs::Status st, std::unique_ptr<llvm::MemoryBuffer> b) : st_(std::move(st)), buf_(std::move(b)) {}
    llvm::ErrorOr<llvm::vfs::Status> status() override { return st_; }
    llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> getBuffer(const llvm::Twine& name, int64_t, bool,
                                                                 bool) override {
        return llvm::MemoryBuffer::getMemBufferCopy(buf_->getBuffer(), name);
    }
    std::error_code close() override { return {}; }

private:
    llvm::vfs::Status st_;
    std::unique_ptr<llvm::MemoryBuffer> buf_;
};

// The real file system, where a name under one of the program's folders
// (or the DOS headers') that is not there as written is looked up as DOS
// would (vpc::dos_file_name), and the program's sources lose a trailing
// Ctrl-Z.
class DosFileSystem : public llvm::vfs::ProxyFileSystem {
public:
    DosFileSystem(std::vector<std::string> roots)
        : ProxyFileSystem(llvm::vfs::getRealFileSystem()), roots_(std::move(roots)) {}

    llvm::ErrorOr<llvm::vfs::Status> status(const llvm::Twine& path) override {
        auto st = ProxyFileSystem::status(path);
        if (st) return st;
        const std::string real = resolve(path.str());
        if (real.empty()) return st;
        auto again = ProxyFileSystem::status(real);
        if (!again) return again;
        return llvm::vfs::Status::copyWithNewName(*again, path.str());
    }

    llvm::ErrorOr<std::unique_ptr<llvm::vfs::File>> openFileForRead(const llvm::Twine& path) override {
        std::string name = path.str();
        auto st = ProxyFileSystem::status(name);
        if (!st) {
            const std::string real = resolve(name);
            if (real.empty()) return st.getError();
            st = ProxyFileSystem::status(real);
            if (!st) return st.getError();
            auto f = ProxyFileSystem::openFileForRead(real);
            if (!f) return f;
            return strip(std::move(*f), llvm::vfs::Status::copyWithNewName(*st, name), name);
        }
        auto f = ProxyFileSystem::openFileForRead(name);
        if (!f || !under_roots(name)) return f;
        return strip(std::move(*f), *st, name);
    }

private:
    bool under_roots(const std::string& path) const {
        std::error_code ec;
        const std::string abs = std::filesystem::absolute(path, ec).lexically_normal().string();
        for (const std::string& r : roots_)
            if (abs.compare(0, r.size(), r) == 0 && (abs.size() == r.size() || abs[r.size()] == '/')) return true;
        return false;
    }
    std::string resolve(const std::string& path) const {
        if (!under_roots(path)) return {};
        const std::string real = vpc::dos_file_name(path);
        std::error_code ec;
        return real != path && std::filesystem::exists(real, ec) ? real : std::string();
    }
    // The file's bytes without a trailing Ctrl-Z (and what follows it).
    llvm::ErrorOr<std::unique_ptr<llvm::vfs::File>> strip(std::unique_ptr<llvm::vfs::File> f, llvm::vfs::Status st,
                                                          const std::string& name) {
        auto b = f->getBuffer(name);
        if (!b) return b.getError();
        llvm::StringRef text = (*b)->getBuffer();
        const size_t eof = text.find('\x1A');
        if (eof != llvm::StringRef::npos && text.substr(eof).find_first_not_of("\x1A\r\n") == llvm::StringRef::npos)
            text = text.substr(0, eof);
        auto copy = llvm::MemoryBuffer::getMemBufferCopy(text, name);
        llvm::vfs::Status sized(st.getName(), st.getUniqueID(), st.getLastModificationTime(), st.getUser(),
                                st.getGroup(), copy->getBufferSize(), st.getType(), st.getPermissions());
        return std::unique_ptr<llvm::vfs::File>(new BufferFile(sized, std::move(copy)));
    }

    std::vector<std::string> roots_;
};

// --- preprocessing --------------------------------------------------------------

class PreprocessToString : public PreprocessorFrontendAction {
public:
    explicit PreprocessToString(std::string* out) : out_(out) {}
    void ExecuteAction() override {
        PreprocessorOutputOptions opts;
        opts.ShowCPP = 1;
        opts.ShowLineMarkers = 1;
        opts.UseLineDirectives = 0;
        llvm::raw_string_ostream os(*out_);
        DoPrintPreprocessedInput(getCompilerInstance().getPreprocessor(), &os, opts);
        os.flush();
    }

private:
    std::string* out_;
};

class PreprocessFactory : public tooling::FrontendActionFactory {
public:
    explicit PreprocessFactory(std::string* out) : out_(out) {}
    std::unique_ptr<FrontendAction> create() override { return std::make_unique<PreprocessToString>(out_); }

private:
    std::string* out_;
};

// --- the rewrite ------------------------------------------------------------------

// The expressions whose value nothing uses (statements, a for's first and
// third parts, the left of a comma): their rewrite needs no value.
class UnusedValues : public RecursiveASTVisitor<UnusedValues> {
public:
    std::set<const Expr*> unused;
    void add(const Stmt* s) {
        if (auto* e = dyn_cast_or_null<Expr>(s)) unused.insert(e->IgnoreParens());
    }
    bool VisitCompoundStmt(CompoundStmt* s) {
        for (Stmt* c : s->body()) add(c);
        return true;
    }
    bool VisitForStmt(ForStmt* s) {
        add(s->getInit());
        add(s->getInc());
        add(s->getBody());
        return true;
    }
    bool VisitWhileStmt(WhileStmt* s) { add(s->getBody()); return true; }
    bool VisitDoStmt(DoStmt* s) { add(s->getBody()); return true; }
    bool VisitIfStmt(IfStmt* s) {
        add(s->getThen());
        add(s->getElse());
        return true;
    }
    bool VisitLabelStmt(LabelStmt* s) { add(s->getSubStmt()); return true; }
    bool VisitCaseStmt(CaseStmt* s) { add(s->getSubStmt()); return true; }
    bool VisitDefaultStmt(DefaultStmt* s) { add(s->getSubStmt()); return true; }
    bool VisitBinaryOperator(BinaryOperator* e) {
        if (e->getOpcode() == BO_Comma) add(e->getLHS());
        return true;
    }
    bool VisitCStyleCastExpr(CStyleCastExpr* e) {
        if (e->getType()->isVoidType()) add(e->getSubExpr());
        return true;
    }
};

class Rewrite : public RecursiveASTVisitor<Rewrite> {
public:
    Rewrite(ASTContext& ctx, Rewriter& rw, std::string dos_include)
        : ctx_(ctx), sm_(ctx.getSourceManager()), rw_(rw), dos_include_(std::move(dos_include)),
          auto_(ctx.getLangOpts().CPlusPlus ? "auto " : "__auto_type ") {}

    bool shouldTraversePostOrder() const { return true; }

    std::set<const Expr*> unused;   // see UnusedValues

    // Operands that are never evaluated keep their text.
    bool TraverseUnaryExprOrTypeTraitExpr(UnaryExprOrTypeTraitExpr*) { return true; }
    bool TraverseTypeOfExprTypeLoc(TypeOfExprTypeLoc) { return true; }
    bool TraverseDecltypeTypeLoc(DecltypeTypeLoc) { return true; }
    bool TraverseOffsetOfExpr(OffsetOfExpr*) { return true; }
    bool TraverseGenericSelectionExpr(GenericSelectionExpr* e) {
        // Only the chosen association is evaluated.
        if (!e->isResultDependent()) return TraverseStmt(e->getResultExpr());
        return true;
    }
    bool TraverseStaticAssertDecl(StaticAssertDecl*) { return true; }
    // Code the compiler made (a class's implicit members, a range for's
    // hidden variables) has no text of its own to change.
    bool TraverseDecl(Decl* d) {
        if (d && d->isImplicit()) return true;
        return RecursiveASTVisitor::TraverseDecl(d);
    }
    bool TraverseCXXForRangeStmt(CXXForRangeStmt* s) {
        return TraverseStmt(s->getRangeInit()) && TraverseStmt(s->getBody());
    }
    bool TraverseCXXTypeidExpr(CXXTypeidExpr*) { return true; }
    bool TraverseCXXNoexceptExpr(CXXNoexceptExpr*) { return true; }
    // A template's text is shared by its instantiations, whose types the
    // rewrite would need: C++ templates are left as written.
    bool TraverseClassTemplateDecl(ClassTemplateDecl*) { return true; }
    bool TraverseFunctionTemplateDecl(FunctionTemplateDecl*) { return true; }
    bool TraverseClassTemplatePartialSpecializationDecl(ClassTemplatePartialSpecializationDecl*) { return true; }

    bool VisitCastExpr(CastExpr* e) {
        if (e->getCastKind() != CK_IntegralToPointer) return true;
        Expr* sub = e->getSubExpr();
        if (auto* ce = dyn_cast<ExplicitCastExpr>(e)) sub = ce->getSubExprAsWritten();
        if (!own(sub->getBeginLoc())) return true;
        if (sub->isNullPointerConstant(ctx_, Expr::NPC_ValueDependentIsNotNull)) return true;
        // DOS's long is 32 bits; a long read through a pointer into DOS
        // memory (the tick counter's double word) reads twice that here.
        if (const auto* pt = e->getType()->getAs<PointerType>()) {
            const QualType t = pt->getPointeeType().getCanonicalType().getUnqualifiedType();
            if ((t == ctx_.LongTy || t == ctx_.UnsignedLongTy) && ctx_.getTypeSize(t) == 64)
                warn(e->getBeginLoc(), "'" + t.getAsString() + "' is 64 bits here and 32 in DOS: this pointer "
                                       "into DOS memory reaches 8 bytes a long (a 32-bit type such as "
                                       "unsigned int keeps DOS's layout)");
        }
        Expr::EvalResult value;
        if (!sub->isValueDependent() && sub->isIntegerConstantExpr(ctx_) && sub->EvaluateAsInt(value, ctx_)) {
            // An address constant, good in a static initialiser: the linear
            // address reckoned here as tv_dos_pointer() would.
            const uint64_t v = value.Val.getInt().getZExtValue() & 0xFFFFFFFFu;
            const uint64_t linear = v > 0xFFFFF ? ((v >> 16) & 0xFFFF) * 16 + (v & 0xFFFF) : v;
            const CharSourceRange r = CharSourceRange::getTokenRange(sub->getSourceRange());
            const std::string old = rw_.getRewrittenText(r.getAsRange());
            std::string text = "((void *)(tv_dos_memory + " + std::to_string(linear) + "UL))";
            for (char c : old)
                if (c == '\n') text += '\n';
            rw_.ReplaceText(r.getAsRange(), text);
        } else {
            insert_before(sub->getBeginLoc(), "tv_dos_pointer(");
            insert_after(sub->getEndLoc(), ")");
        }
        ++counts.pointers;
        return true;
    }

    bool VisitImplicitCastExpr(ImplicitCastExpr* e) {
        VisitCastExpr(e);
        if (e->getCastKind() != CK_LValueToRValue) return true;
        Expr* lv = e->getSubExpr();
        if (!through_pointer(lv) || !own(lv->getBeginLoc())) return true;
        const std::string p = name("p");
        insert_before(lv->getBeginLoc(), "(*({ " + auto_ + p + " = &(");
        insert_after(lv->getEndLoc(),
                     "); tv_dos_read(" + p + ", sizeof *" + p + "); " + p + "; }))");
        ++counts.reads;
        return true;
    }

    bool VisitBinaryOperator(BinaryOperator* e) {
        if (!e->isAssignmentOp()) return true;
        Expr* lv = e->getLHS();
        if (!through_pointer(lv) || !own(lv->getBeginLoc())) return true;
        const std::string p = name("p"), v = name("v");
        const bool reads = e->isCompoundAssignmentOp();
        const bool keep = !unused.count(e);
        insert_before(lv->getBeginLoc(), "({ " + auto_ + p + " = &(");
        insert_after(lv->getEndLoc(), std::string("); ") +
                                          (reads ? "tv_dos_read(" + p + ", sizeof *" + p + "); " : "") +
                                          (keep ? auto_ + v + " = " : std::string()) + "(*" + p + " ");
        insert_after(e->getOperatorLoc(), " (");
        insert_after(e->getRHS()->getEndLoc(),
                     ")); tv_dos_wrote(" + p + ", sizeof *" + p + ");" + (keep ? " " + v + ";" : std::string()) +
                         " })");
        ++counts.writes;
        return true;
    }

    bool VisitUnaryOperator(UnaryOperator* e) {
        if (!e->isIncrementDecrementOp()) return true;
        Expr* lv = e->getSubExpr();
        if (!through_pointer(lv) || !own(lv->getBeginLoc())) return true;
        const std::string p = name("p"), v = name("v");
        const std::string op = e->isIncrementOp() ? "++" : "--";
        const std::string head = "({ " + auto_ + p + " = &(";
        const bool keep = !unused.count(e);
        const std::string mid =
            "); tv_dos_read(" + p + ", sizeof *" + p + "); " + (keep ? auto_ + v + " = " : std::string());
        const std::string tail =
            "; tv_dos_wrote(" + p + ", sizeof *" + p + ");" + (keep ? " " + v + ";" : std::string()) + " })";
        if (e->isPrefix()) {
            rw_.ReplaceText(e->getOperatorLoc(), 2, head);
            insert_after(lv->getEndLoc(), mid + op + "*" + p + tail);
        } else {
            insert_before(lv->getBeginLoc(), head);
            rw_.ReplaceText(e->getOperatorLoc(), 2, mid + "(*" + p + ")" + op + tail);
        }
        ++counts.writes;
        return true;
    }

    bool VisitWhileStmt(WhileStmt* s) {
        if (own(s->getBeginLoc()) && !s->getConditionVariable()) step_in(s->getCond());
        return true;
    }
    bool VisitDoStmt(DoStmt* s) {
        if (own(s->getBeginLoc())) step_in(s->getCond());
        return true;
    }
    bool VisitForStmt(ForStmt* s) {
        if (!own(s->getBeginLoc())) return true;
        if (s->getCond() && !s->getConditionVariable()) {
            step_in(s->getCond());
        } else if (s->getInc()) {
            step_in(s->getInc());
        } else {
            insert_before(s->getRParenLoc(), "tv_dos_step()");
            ++counts.loops;
        }
        return true;
    }

    // A goto back to a label before it is a loop too.
    bool VisitGotoStmt(GotoStmt* g) {
        if (!own(g->getGotoLoc())) return true;
        const LabelStmt* target = g->getLabel()->getStmt();
        if (!target || !sm_.isBeforeInTranslationUnit(target->getBeginLoc(), g->getGotoLoc())) return true;
        // The statement's semicolon, after the label's name.
        const llvm::Optional<Token> semi = Lexer::findNextToken(g->getLabelLoc(), sm_, ctx_.getLangOpts());
        if (!semi || !semi->is(tok::semi)) return true;
        insert_before(g->getGotoLoc(), "{ tv_dos_step(); ");
        insert_after(semi->getLocation(), " }");
        ++counts.loops;
        return true;
    }

    bool VisitFunctionDecl(FunctionDecl* f) {
        if (!f->isMain() || !own(f->getLocation())) return true;
        rw_.ReplaceText(f->getLocation(), 4, "tv_dos_program_main");
        if (f->doesThisDeclarationHaveABody()) {
            main_params = f->getNumParams();
            main_void = f->getReturnType()->isVoidType() || !returns_value(f->getBody());
            has_main = true;
        }
        return true;
    }
    bool VisitDeclRefExpr(DeclRefExpr* e) {
        auto* f = dyn_cast<FunctionDecl>(e->getDecl());
        if (f && f->isMain() && own(e->getLocation())) rw_.ReplaceText(e->getLocation(), 4, "tv_dos_program_main");
        return true;
    }

    struct Counts {
        int pointers = 0, reads = 0, writes = 0, loops = 0;
    } counts;
    bool has_main = false;
    unsigned main_params = 0;
    bool main_void = false;

private:
    // Whether a location lies in the program's own text (not a system
    // header, not the DOS headers, not the command line).
    bool own(SourceLocation loc) {
        if (loc.isInvalid() || loc.isMacroID()) return false;
        if (sm_.isInSystemHeader(loc)) return false;
        const PresumedLoc p = sm_.getPresumedLoc(loc);
        if (p.isInvalid()) return false;
        const llvm::StringRef file = p.getFilename();
        if (file.startswith("<")) return false;
        if (!dos_include_.empty() && file.startswith(dos_include_)) return false;
        return true;
    }

    // An lvalue whose storage is reached through a pointer.
    bool through_pointer(const Expr* e) const {
        e = e->IgnoreParens();
        if (!e->isGLValue()) return false;
        if (e->refersToBitField()) return false;
        if (auto* u = dyn_cast<UnaryOperator>(e)) return u->getOpcode() == UO_Deref;
        if (auto* a = dyn_cast<ArraySubscriptExpr>(e)) {
            const Expr* base = a->getBase()->IgnoreParens();
            if (auto* c = dyn_cast<ImplicitCastExpr>(base)) {
                if (c->getCastKind() == CK_ArrayToPointerDecay) return through_pointer(c->getSubExpr());
            }
            return true;   // a pointer indexed
        }
        if (auto* m = dyn_cast<MemberExpr>(e)) {
            if (m->isArrow() || m->getMemberDecl()->getType()->isReferenceType()) return true;
            return through_pointer(m->getBase());
        }
        // A C++ reference is a pointer in disguise.
        if (auto* d = dyn_cast<DeclRefExpr>(e)) return d->getDecl()->getType()->isReferenceType();
        return false;
    }

    static bool returns_value(const Stmt* s) {
        if (!s) return false;
        if (auto* r = dyn_cast<ReturnStmt>(s)) return r->getRetValue() != nullptr;
        for (const Stmt* c : s->children())
            if (returns_value(c)) return true;
        return false;
    }

    void step_in(Expr* cond) {
        if (!cond) return;
        insert_before(cond->getBeginLoc(), "(tv_dos_step(), (");
        insert_after(cond->getEndLoc(), "))");
        ++counts.loops;
    }

    void warn(SourceLocation loc, const std::string& what) {
        const PresumedLoc p = sm_.getPresumedLoc(loc);
        llvm::errs() << p.getFilename() << ":" << p.getLine() << ": warning: " << what << "\n";
    }

    std::string name(const char* what) { return std::string("tv_dos_") + what + std::to_string(++serial_) + "_"; }

    // Inner edits are made first (post-order): a prefix goes before what is
    // already there, a suffix after.
    void insert_before(SourceLocation loc, const std::string& text) { rw_.InsertText(loc, text, false, true); }
    void insert_after(SourceLocation loc, const std::string& text) { rw_.InsertTextAfterToken(loc, text); }

    ASTContext& ctx_;
    SourceManager& sm_;
    Rewriter& rw_;
    std::string dos_include_;
    std::string auto_;   // declares a variable of its initialiser's type
    int serial_ = 0;
};

class RewriteConsumer : public ASTConsumer {
public:
    RewriteConsumer(std::string* out, std::string dos_include, bool cplusplus, bool verbose)
        : out_(out), dos_include_(std::move(dos_include)), cplusplus_(cplusplus), verbose_(verbose) {}
    void HandleTranslationUnit(ASTContext& ctx) override {
        if (ctx.getDiagnostics().hasErrorOccurred()) return;
        SourceManager& sm = ctx.getSourceManager();
        Rewriter rw(sm, ctx.getLangOpts());
        UnusedValues u;
        u.TraverseDecl(ctx.getTranslationUnitDecl());
        Rewrite r(ctx, rw, dos_include_);
        r.unused = std::move(u.unused);
        r.TraverseDecl(ctx.getTranslationUnitDecl());
        if (verbose_)
            llvm::errs() << "tintorvanel-cc: " << llvm::sys::path::stem(sm.getFileEntryForID(sm.getMainFileID())->getName())
                         << ": " << r.counts.pointers << " integers made pointers, "
                         << r.counts.reads << " reads and " << r.counts.writes << " writes through pointers, "
                         << r.counts.loops << " loops" << (r.has_main ? ", main" : "") << "\n";
        const FileID main = sm.getMainFileID();
        if (const RewriteBuffer* b = rw.getRewriteBufferFor(main)) {
            *out_ = std::string(b->begin(), b->end());
        } else {
            *out_ = sm.getBufferData(main).str();
        }
        if (r.has_main) {
            // The launcher's entry: main called as the program declared it.
            std::string call = "tv_dos_program_main(";
            if (r.main_params >= 1) call += "argc";
            if (r.main_params >= 2) call += ", argv";
            if (r.main_params >= 3) call += ", tv_dos_no_environment";
            call += ")";
            std::string w = "\n";
            if (cplusplus_) w += "extern \"C\" ";
            w += "int tv_dos_main(int argc, char **argv) {";
            if (r.main_params >= 3) w += " static char *tv_dos_no_environment[1];";
            w += " (void)argc; (void)argv; ";
            w += r.main_void ? call + "; return 0; }\n" : "return " + call + "; }\n";
            *out_ += w;
        }
    }

private:
    std::string* out_;
    std::string dos_include_;
    bool cplusplus_;
    bool verbose_;
};

class RewriteAction : public ASTFrontendAction {
public:
    RewriteAction(std::string* out, std::string dos_include, bool cplusplus, bool verbose)
        : out_(out), dos_include_(std::move(dos_include)), cplusplus_(cplusplus), verbose_(verbose) {}
    std::unique_ptr<ASTConsumer> CreateASTConsumer(CompilerInstance&, llvm::StringRef) override {
        return std::make_unique<RewriteConsumer>(out_, dos_include_, cplusplus_, verbose_);
    }

private:
    std::string* out_;
    std::string dos_include_;
    bool cplusplus_;
    bool verbose_;
};

std::string folder_of(const std::string& file) {
    std::error_code ec;
    return std::filesystem::absolute(std::filesystem::path(file), ec).parent_path().lexically_normal().string();
}

std::string absolute(const std::string& dir) {
    std::error_code ec;
    std::string a = std::filesystem::absolute(dir, ec).lexically_normal().string();
    while (a.size() > 1 && a.back() == '/') a.pop_back();
    return a;
}

} // namespace

std::string rewrite_unit(const UnitOptions& o, bool* ok) {
    *ok = false;
    // The language and the leniency of the era's compilers.
    std::vector<std::string> args = {"clang-tool"};
    if (o.cplusplus) {
        args.insert(args.end(), {"-x", "c++", "-std=gnu++17"});
    } else {
        args.insert(args.end(), {"-x", "c", "-std=gnu89"});
    }
    args.insert(args.end(), o.target.begin(), o.target.end());
    args.push_back("-resource-dir=" + o.resource_dir);
    for (const std::string& i : o.includes) args.push_back("-I" + i);
    for (const std::string& i : o.system_includes) args.insert(args.end(), {"-isystem", i});
    for (const std::string& d : o.defines) args.push_back("-D" + d);
    args.insert(args.end(), {"-include", "tvdosmem.h"});
    args.push_back(o.file);

    std::vector<std::string> roots = {folder_of(o.file)};
    for (const std::string& i : o.includes) roots.push_back(absolute(i));
    llvm::IntrusiveRefCntPtr<llvm::vfs::FileSystem> fs(new DosFileSystem(roots));

    // Preprocess.
    std::string pre;
    {
        std::vector<std::string> cmd(args.begin() + 1, args.end() - 1);
        tooling::FixedCompilationDatabase fixed(".", cmd);
        tooling::ClangTool tool(fixed, {o.file}, std::make_shared<PCHContainerOperations>(), fs);
        tool.clearArgumentsAdjusters();
        tool.appendArgumentsAdjuster(tooling::getClangStripOutputAdjuster());
        tool.appendArgumentsAdjuster(tooling::getClangSyntaxOnlyAdjuster());
        PreprocessFactory factory(&pre);
        if (tool.run(&factory) != 0 || pre.empty()) return {};
    }

    // Parse and rewrite the preprocessed unit (the tooling takes only
    // sources that need preprocessing, so the compiler is set up here).
    const std::string name = std::filesystem::path(o.file).filename().string() + (o.cplusplus ? ".ii" : ".i");
    std::vector<std::string> cc1 = {"-triple", o.triple.empty() ? llvm::sys::getDefaultTargetTriple() : o.triple,
                                    "-x", o.cplusplus ? "c++-cpp-output" : "cpp-output",
                                    o.cplusplus ? "-std=gnu++17" : "-std=gnu89",
                                    "-w", "-fsyntax-only", "-fgnuc-version=4.2.1",
                                    "-resource-dir", o.resource_dir};
    if (o.cplusplus) cc1.insert(cc1.end(), {"-fcxx-exceptions", "-fexceptions"});
    cc1.push_back(name);
    std::vector<const char*> cc1_args;
    for (const std::string& a : cc1) cc1_args.push_back(a.c_str());
    auto inv = std::make_shared<CompilerInvocation>();
    {
        llvm::IntrusiveRefCntPtr<DiagnosticOptions> opts(new DiagnosticOptions());
        llvm::IntrusiveRefCntPtr<DiagnosticIDs> ids(new DiagnosticIDs());
        DiagnosticsEngine diags(ids, opts.get(), new TextDiagnosticPrinter(llvm::errs(), opts.get()), true);
        if (!CompilerInvocation::CreateFromArgs(*inv, cc1_args, diags)) return {};
    }
    inv->getPreprocessorOpts().addRemappedFile(name, llvm::MemoryBuffer::getMemBufferCopy(pre, name).release());
    CompilerInstance ci;
    ci.setInvocation(inv);
    ci.createDiagnostics();
    std::string out;
    RewriteAction action(&out, absolute(o.dos_include), o.cplusplus, o.verbose);
    if (!ci.ExecuteAction(action) || ci.getDiagnostics().hasErrorOccurred() || out.empty()) return {};
    *ok = true;
    return out;
}

} // namespace tvcc
