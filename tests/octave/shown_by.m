function [shown, seconds, varargout] = shown_by(call)
% What call() writes to the command window, through diary; the seconds
% the call itself took, and its outputs (as many as asked for after those).
file = tempname();
diary(file);
start = tic();
[varargout{1:nargout - 2}] = call();
seconds = toc(start);
diary('off');
shown = fileread(file);
delete(file);
end
