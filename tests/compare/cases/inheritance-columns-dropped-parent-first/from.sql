create table public.tong_hop(id integer primary key, ten text, ghi_chu text, ma text);
-- ghi_chu: declared by the child and inherited (merged); ma: inherited only
create table public.con(ghi_chu text) inherits (public.tong_hop);
create table public.con2() inherits (public.tong_hop);
create table public.con3() inherits (public.tong_hop);
create table public.chau() inherits (public.con2);
insert into public.tong_hop values (1, 'a', 'g1', 'm1');
insert into public.con values (2, 'b', 'g2', 'm2');
insert into public.con2 values (3, 'c', 'g3', 'm3');
insert into public.con3 values (4, 'd', 'g4', 'm4');
insert into public.chau values (5, 'e', 'g5', 'm5');
