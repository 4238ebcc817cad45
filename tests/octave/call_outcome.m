function [message, p] = call_outcome(module, f, args, nout)
% Calls f(args{:}) asking for nout outputs (0 to 3), its printed text
% swallowed.  message: the error text, or '' when the call does not fail;
% Octave puts the function's name before the text and drops a trailing line
% end, so both are taken off here, and the texts compare the same in either
% host.  p: the first output of a call that succeeds.
message = '';
p = [];
try
    switch nout
        case 0
            evalc('f(args{:});');
        case 1
            evalc('p = f(args{:});');
        case 2
            evalc('[p, q] = f(args{:});');
        case 3
            evalc('[p, q, r] = f(args{:});');
    end
catch err
    message = regexprep(regexprep(err.message, ['^' module ': '], ''), '\n$', '');
end
end
