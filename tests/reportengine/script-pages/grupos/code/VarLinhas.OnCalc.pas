procedure VarLinhasOnCalc(var Value: Variant);
begin
  Value := Value + 1;
end;
